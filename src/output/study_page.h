// The study page: every station of a batch on one self-contained HTML page
// (styles and script inline, no other file, nothing fetched). A table of
// the stations in input order, sortable by any column and filtered by
// name; a row opens to the station's frequency and record plots, its
// fifteen rows, fit, trend tests, warnings and links to its files; failed
// stations listed with their message.
//
// The page stays light for thousands of stations: each station's detail
// (its plots as an SVG element and its tables) is kept as text in an inert
// <script type="text/x-morvelan-station"> block, which the browser neither
// parses into elements nor runs, and is placed into the page only when its
// row is opened (and removed when it is closed).
#pragma once

#include <string>
#include <vector>

#include "morvelan/types.h"

namespace morvelan {

// The part of an analysed station's detail that costs most to make (the
// plots and the tables of the result; no links, no warnings). The driver
// makes it on the station's worker. `index` is the station's place in the
// input, from 1 (the ids of its plot elements are unique by it).
std::string study_station_body(const StationResult& result, int index);

// A page made station by station, in input order.
class StudyPage {
 public:
  // `title`: the page's title and heading (empty: "morvelan study page").
  explicit StudyPage(std::string title);

  // Adds the next station. `body` is study_station_body() of its result
  // when made ahead, else empty (it is made here for an analysed station).
  void add(const StudyStation& station, const std::string& body = {});

  int size() const { return count_; }

  // The whole document.
  std::string document() const;

 private:
  std::string title_;
  std::string rows_;     // the table's rows
  std::string details_;  // the stations' detail blocks
  std::string failures_; // the list of failed stations
  int count_ = 0;
  int failed_ = 0;
  int troubled_ = 0;  // analysed with numerical trouble
};

// The page of `stations` (StudyPage over them in order).
std::string study_page_document(const std::vector<StudyStation>& stations, const std::string& title);

}  // namespace morvelan
