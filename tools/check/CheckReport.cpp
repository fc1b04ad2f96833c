/*
 * Collects findings in the order they are reported and prints them as aligned columns with a
 * closing verdict. Pass, Fault and Note all append through Add; Fault also keeps the count and the
 * position that Print uses for its last line.
 */
#include "tools/check/CheckReport.h"

#include <algorithm>

void CheckReport::Pass(std::string_view subject, std::string_view text) {
  Add("ok", subject, text);
}

void CheckReport::Fault(std::string_view subject, std::string_view text) {
  // Taken before Add, so the current size is the index the new line will get.
  if (faultCount_ == 0) firstFault_ = lines_.size();
  ++faultCount_;
  Add("FAULT", subject, text);
}

void CheckReport::Note(std::string_view subject, std::string_view text) {
  Add("note", subject, text);
}

bool CheckReport::Mentions(std::string_view text) const {
  return std::any_of(lines_.begin(), lines_.end(), [text](const Line& line) {
    return line.text.find(text) != std::string::npos;
  });
}

void CheckReport::Add(std::string_view kind, std::string_view subject, std::string_view text) {
  lines_.push_back({std::string(kind), std::string(subject), std::string(text)});
}

void CheckReport::Print(std::ostream& out) const {
  std::size_t subjectWidth = 0;
  for (const Line& line : lines_) subjectWidth = std::max(subjectWidth, line.subject.size());
  for (const Line& line : lines_) {
    // The kind column is six wide; a kind longer than that would make the unsigned subtraction
    // wrap round.
    out << line.kind << std::string(6 - line.kind.size(), ' ') << line.subject
        << std::string(subjectWidth - line.subject.size() + 2, ' ') << line.text << '\n';
  }
  if (faultCount_ == 0) {
    out << "No fault found: Sorvelin should start.\n";
    return;
  }
  const Line& first = lines_[firstFault_];
  out << faultCount_ << (faultCount_ == 1 ? " fault" : " faults")
      << "; the first: " << first.subject << ": " << first.text << '\n';
}
