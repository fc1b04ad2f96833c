#pragma once
// The findings of a start-up check, one line each, in the order the program's start-up meets
// them, so that the first fault is the one the program stops at.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class CheckReport {
 public:
  void Pass(std::string_view subject, std::string_view text);
  void Fault(std::string_view subject, std::string_view text);
  // Something worth knowing that is not a fault.
  void Note(std::string_view subject, std::string_view text);

  bool HasFault() const { return faultCount_ > 0; }
  // Whether a line so far holds text.
  bool Mentions(std::string_view text) const;
  // Every line, then the first fault again (or that none was seen).
  void Print(std::ostream& out) const;

 private:
  struct Line {
    std::string kind;
    std::string subject;
    std::string text;
  };
  void Add(std::string_view kind, std::string_view subject, std::string_view text);

  std::vector<Line> lines_;
  int faultCount_ = 0;
  std::size_t firstFault_ = 0;
};
