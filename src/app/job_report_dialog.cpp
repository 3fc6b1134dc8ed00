/*
 * Fills the designed form from a JobReportText and, when its failure text is empty, hides the
 * failure label, list and Copy button.
 */
#include "app/job_report_dialog.h"

#include <QClipboard>
#include <QGuiApplication>

#include "ui_job_report_dialog.h"

JobReportDialog::JobReportDialog(const JobReportText& report, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::JobReportDialog>()) {
  ui->setupUi(this);
  setWindowTitle(report.title);
  ui->lbl_counts->setText(report.counts);
  ui->text_failures->setPlainText(report.failures);
  const bool failed = !report.failures.isEmpty();
  for (QWidget* part : {static_cast<QWidget*>(ui->lbl_failures),
                        static_cast<QWidget*>(ui->text_failures),
                        static_cast<QWidget*>(ui->btn_copy)}) {
    part->setVisible(failed);
  }
  // With those parts hidden, the height drops to what the remaining controls need, and the width
  // stays.
  if (!failed) resize(width(), minimumSizeHint().height());
  connect(ui->btn_copy, &QPushButton::clicked, this, [this] {
    // Copies the whole list, whatever part is selected.
    QGuiApplication::clipboard()->setText(ui->text_failures->toPlainText());
  });
}

JobReportDialog::~JobReportDialog() = default;
