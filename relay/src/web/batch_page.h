// GET /b/<id>: a batch's page, every line with its link and visits, in
// their order or by visits; and GET /b/<id>.csv, the same as a table for
// spreadsheets. Both private: their address is the only key to them.
#pragma once

#include <chrono>
#include <string>

#include "batches/batch_book.h"

// How a batch's page orders its lines.
enum class BatchOrder { Lines, Visits };

// The order a batch page's query asks for ("sort=visits"); the lines'
// own for anything else.
BatchOrder BatchOrderOf(std::string_view query);

struct BatchPageView {
  const BatchFigures& figures;
  BatchOrder order;
  std::chrono::minutes zoneOffset;
  int keepDays;  // --batch-days
};

std::string RenderBatchPage(const BatchPageView& view);

// The CSV of a batch: UTF-8 with a byte-order mark, CRLF lines, every cell
// quoted; columns address, link, created, visits, one per day of the
// ChartDays days ending today (oldest first), and error, the answer of a
// refused line. A cell that a spreadsheet would take for a formula starts
// with an apostrophe, which shows the text as it is.
std::string BatchCsv(const BatchFigures& figures, std::chrono::minutes zoneOffset);

// `text` as one CSV cell, as BatchCsv writes every cell.
std::string CsvCell(std::string_view text);
