#pragma once
// The two status labels whose width follows their text, so a long album entry
// or path is shown whole as far as the status group reaches.

class QLabel;
class QString;

void set_status_text(QLabel* label, const QString& text);
void fit_width_to_text(QLabel* label);
