#pragma once
// The size a window of fixed form takes in the room a screen leaves it: the
// form itself when it fits, else as much of the room as it needs, with a
// scroll bar (`scroll_bar` pixels across) along the side that is too short.

#include <QSize>

QSize fitted_window_size(QSize form, QSize room, int scroll_bar);
