/*
 * Lets the user pick a folder. The tree lists existing folders, drives included, by name only, and
 * moving its current row writes that folder into the name box. OK accepts the box's text when it
 * names an existing folder, or after a yes to the modal question when it does not.
 */
#include "app/directory_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>

#include "app/modal.h"
#include "ui_directory_dialog.h"

DirectoryDialog::DirectoryDialog(Modal& modal, const QString& start, QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::DirectoryDialog>()),
      modal_(modal),
      folders_(new QFileSystemModel(this)) {
  ui->setupUi(this);
  folders_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
  // An empty root path lists from the top of the file system, so every drive appears.
  folders_->setRootPath(QString());
  ui->folder_tree->setModel(folders_);
  // Column 0 holds the name; the model's other columns are hidden.
  for (int column = 1; column < folders_->columnCount(); ++column) {
    ui->folder_tree->hideColumn(column);
  }
  connect(ui->folder_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid()) ui->edit_name->setText(QDir::toNativeSeparators(folders_->filePath(current)));
          });

  // With the current folder /home/u, a start of "photos" becomes /home/u/photos; if that is not a
  // folder, the tree opens on /home/u.
  const QString absolute = start.isEmpty() ? QDir::currentPath() : QDir::current().absoluteFilePath(start);
  show_folder(QFileInfo(absolute).isDir() ? absolute : QDir::currentPath());
}

DirectoryDialog::~DirectoryDialog() = default;

void DirectoryDialog::show_folder(const QString& path) {
  const QModelIndex index = folders_->index(path);
  ui->folder_tree->setCurrentIndex(index);
  ui->folder_tree->scrollTo(index);
  ui->edit_name->setText(QDir::toNativeSeparators(path));
}

QString DirectoryDialog::accepted_name() const { return ui->edit_name->text(); }

void DirectoryDialog::accept() {
  const QString name = ui->edit_name->text();
  // A relative name is taken against the current folder, as in the constructor; an empty name also
  // asks.
  if (name.isEmpty() || !QFileInfo(QDir::current().absoluteFilePath(name)).isDir()) {
    // No returns to the dialog.
    if (!modal_.confirm(this, QStringLiteral("The specified directory does not exist. Create it?"))) {
      return;
    }
  }
  QDialog::accept();
}
