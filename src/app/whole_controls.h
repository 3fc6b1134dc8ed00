#pragma once
// A laid-out window that can never be made so small that a control is cut or
// squeezed: its minimum size becomes what the layout needs, word-wrapped
// texts included at that width (Qt gives a window whose layout has such texts
// no minimum height of its own).

class QWidget;

// Call once the window's texts are set; again when a text grows.
void keep_controls_whole(QWidget& window);
