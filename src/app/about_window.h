#pragma once
// The about window: logo, version, homepage link, author line and
// description; shown modally by the main window's About button.

#include <QDialog>
#include <memory>

namespace Ui {
class AboutWindow;
}
class Modal;

class AboutWindow : public QDialog {
  Q_OBJECT

 public:
  explicit AboutWindow(Modal& modal, QWidget* parent = nullptr);
  ~AboutWindow() override;

  // The controls, built from about_window.ui.
  const Ui::AboutWindow& form() const { return *ui_; }
  Modal& modal() const { return modal_; }

 protected:
  // The window has no cancel button: Escape does nothing.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void open_homepage();
  void on_ok_clicked();

  const std::unique_ptr<Ui::AboutWindow> ui_;
  Modal& modal_;
};
