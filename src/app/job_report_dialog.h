#pragma once
// The end of a backup that went on past failed images: the counts, and the
// failed images one a line as text the user can select and copy (Copy takes
// them all), for a support request or a note of what to fetch again. Without
// failures the list and its button are hidden.

#include <QDialog>
#include <memory>

#include "app/job_report_text.h"

namespace Ui {
class JobReportDialog;
}

class JobReportDialog : public QDialog {
  Q_OBJECT

 public:
  JobReportDialog(const JobReportText& report, QWidget* parent = nullptr);
  ~JobReportDialog() override;

  const std::unique_ptr<Ui::JobReportDialog> ui;
};
