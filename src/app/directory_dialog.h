#pragma once
// The folder chooser: a folder tree and an editable name box. The name box may
// hold a folder that does not exist yet; OK then asks before accepting it.

#include <QDialog>
#include <memory>

namespace Ui {
class DirectoryDialog;
}
class Modal;
class QFileSystemModel;

class DirectoryDialog : public QDialog {
  Q_OBJECT

 public:
  // An empty `start`, or one that is not an existing folder, starts on the
  // process's current folder; a relative one is taken against it.
  DirectoryDialog(Modal& modal, const QString& start, QWidget* parent = nullptr);
  ~DirectoryDialog() override;

  const std::unique_ptr<Ui::DirectoryDialog> ui;

  // The text of the name box when OK accepted it.
  QString accepted_name() const;

  void accept() override;

 private:
  void show_folder(const QString& path);

  Modal& modal_;
  QFileSystemModel* folders_;
};
