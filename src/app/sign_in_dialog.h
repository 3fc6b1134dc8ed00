#pragma once
// Asks for the six-digit code that the service's sign-in page shows, with a
// link to that page for when the browser did not open it. It opens with the
// focus in the code box; OK stays off until the box holds six digits (spaces
// aside).

#include <QDialog>
#include <QUrl>
#include <memory>

namespace Ui {
class SignInDialog;
}

class SignInDialog : public QDialog {
  Q_OBJECT

 public:
  SignInDialog(const QUrl& page, QWidget* parent = nullptr);
  ~SignInDialog() override;

  const std::unique_ptr<Ui::SignInDialog> ui;

  // The six digits typed, without spaces (OK is off until there are six).
  QString code() const;
};
