#pragma once
// A worker's call into the window: runs a routine on the thread of `context`
// and waits for it, so what the worker hands over holds still meanwhile.

#include <functional>

class QObject;

// An error the routine raises is raised again on the calling thread; a
// context that no longer takes calls is a std::runtime_error.
void run_on_ui(QObject* context, const std::function<void()>& routine);
