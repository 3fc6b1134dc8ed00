#pragma once
// What the end of a window's backup says: a title, the counts, and each
// failed image on a line of its own, named as its owner knows it
// ("Travel/Paris/IMG_0001.JPG"), then its key and the reason. An image whose
// name the service never told is named by its album's entry instead, and an
// album whose image list failed by its entry alone.

#include <QString>
#include <vector>

#include "download/download_job.h"

struct JobReportText {
  QString title;
  QString counts;
  QString failures;  // empty when nothing failed
};

JobReportText job_report_text(const pixhoard::JobSummary& summary,
                              const std::vector<pixhoard::AlbumRef>& albums);
