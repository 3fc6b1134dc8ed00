#pragma once
// The about window `frm_about`: logo, version, homepage link, author line and
// description; shown modally by the main window's About button.

#include <QDialog>
#include <memory>

namespace Ui {
class Tfrm_about;
}
class Modal;

class Tfrm_about : public QDialog {
  Q_OBJECT

 public:
  explicit Tfrm_about(Modal& modal, QWidget* parent = nullptr);
  ~Tfrm_about() override;

  const std::unique_ptr<Ui::Tfrm_about> ui;
  Modal& modal() const { return modal_; }

  void StaticText3Click();
  void BitBtn1Click();

 protected:
  // The window has no cancel button: Escape does nothing.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  Modal& modal_;
};
