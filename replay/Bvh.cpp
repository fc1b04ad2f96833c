/*
 * Turns BVH text into a skeleton plus a table of channel values, and one row of that table into a
 * pose. The lines before MOTION become a flat token list, read by recursive descent over the
 * joints; the lines after it are read line by line, since a frame is one line. Joints, their
 * channel lists and their first columns grow in step, so one index serves the three, and the
 * running channel count becomes the width of a frame. Parsing stops at the first failure, whose
 * message is handed back in error.
 */
#include "replay/Bvh.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/SafeFile.h"

namespace replay {
namespace {

struct Token {
  // A view into the text being parsed, which has to outlive the parser.
  std::string_view text;
  int line = 0;
};

// The newline is absent because the text is already split at it; '\r' counts as space, so lines
// ending in CRLF need no extra step.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !IsSpace(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// "a\n\nb\n" gives "a", "" and "b": blank lines are kept so that an index plus 1 is the line
// number in messages, while the newline at the very end starts no further line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The whole word has to be the number: "1.5x" leaves result.ptr short of last and fails.
// from_chars takes no leading plus, hence the skip, but does read "nan" and "inf", which isfinite
// turns away.
bool ParseNumber(std::string_view word, double& value) {
  const char* first = word.data();
  const char* last = word.data() + word.size();
  if (first != last && *first == '+') ++first;
  const auto result = std::from_chars(first, last, value);
  return result.ec == std::errc() && result.ptr == last && std::isfinite(value) &&
         std::fabs(value) <= kMaxBvhMagnitude;
}

bool ParseCount(std::string_view word, long long& value) {
  const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
  return result.ec == std::errc() && result.ptr == word.data() + word.size();
}

bool ChannelFromName(std::string_view name, BvhChannel& channel) {
  static constexpr struct {
    std::string_view name;
    BvhChannel channel;
  } kChannels[] = {{"Xposition", BvhChannel::Xposition}, {"Yposition", BvhChannel::Yposition},
                   {"Zposition", BvhChannel::Zposition}, {"Xrotation", BvhChannel::Xrotation},
                   {"Yrotation", BvhChannel::Yrotation}, {"Zrotation", BvhChannel::Zrotation}};
  for (const auto& entry : kChannels) {
    if (entry.name == name) {
      channel = entry.channel;
      return true;
    }
  }
  return false;
}

// Good for one Parse: lines, tokens and the cursor belong to the text given to the constructor,
// and Parse clears the motion but not them.
class BvhParser {
 public:
  BvhParser(std::string_view text, BvhMotion& motion) : motion_(motion) {
    lines_ = SplitLines(text);
  }

  bool Parse(std::string& error) {
    motion_ = BvhMotion{};
    // The order matters: the first step finds where MOTION stands, the second counts the channels,
    // and the third needs both. After a failure the motion keeps what was read until then.
    if (!CollectHierarchyTokens() || !ParseHierarchy() || !ParseMotion()) {
      error = error_;
      return false;
    }
    return true;
  }

 private:
  // Tokens of every line up to the one that starts with MOTION.
  bool CollectHierarchyTokens() {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const auto words = SplitWords(lines_[i]);
      if (!words.empty() && words[0] == "MOTION") {
        if (words.size() != 1) return FailAt(static_cast<int>(i) + 1, "unexpected text after MOTION");
        motionLine_ = i;
        return true;
      }
      for (std::string_view word : words) tokens_.push_back({word, static_cast<int>(i) + 1});
    }
    return Fail("no MOTION section");
  }

  bool ParseHierarchy() {
    if (!Expect("HIERARCHY") || !Expect("ROOT")) return false;
    if (!ParseJoint(-1, 1)) return false;
    if (next_ < tokens_.size()) {
      if (tokens_[next_].text == "ROOT") return FailHere("only one ROOT is supported");
      return FailHere("unexpected '" + std::string(tokens_[next_].text) + "' after the hierarchy");
    }
    return true;
  }

  // Starts at the name, with ROOT or JOINT already taken, and calls itself for child joints. A
  // joint is added before its children, so a parent's index is smaller than theirs. depth is 1 at
  // the root and limits how deep a file can drive the recursion.
  bool ParseJoint(int parent, int depth) {
    if (depth > kMaxBvhDepth) return FailHere("joints nested deeper than the limit");
    if (next_ >= tokens_.size() || tokens_[next_].text == "{") return FailHere("missing joint name");
    const Token nameToken = tokens_[next_++];
    const std::string name(nameToken.text);
    if (motion_.skeleton.Find(name) >= 0) {
      return FailAt(nameToken.line, "joint name '" + name + "' used twice");
    }
    const int index = AddJoint(name, parent, false, nameToken.line);
    if (index < 0) return false;
    // OFFSET and then CHANNELS must come before any child. The channels have to be counted here,
    // since the first child's column starts after them.
    if (!Expect("{") || !ParseOffset(index) || !ParseChannels(index)) return false;
    while (true) {
      if (next_ >= tokens_.size()) return FailHere("missing '}' for joint '" + name + "'");
      const std::string_view word = tokens_[next_].text;
      if (word == "}") {
        ++next_;
        return true;
      }
      ++next_;
      if (word == "JOINT") {
        if (!ParseJoint(index, depth + 1)) return false;
      } else if (word == "End") {
        if (!Expect("Site") || !ParseEndSite(index, name)) return false;
      } else {
        return FailAt(tokens_[next_ - 1].line,
                      "expected JOINT, End Site or '}', found '" + std::string(word) + "'");
      }
    }
  }

  // An end site takes a slot like a joint but declares no channels, so its list stays empty and it
  // adds no column to a frame. Its name derives from the parent's: "Head" gives "Head End Site".
  bool ParseEndSite(int parent, const std::string& parentName) {
    const int line = next_ < tokens_.size() ? tokens_[next_].line : LastLine();
    const int index = AddJoint(parentName + " End Site", parent, true, line);
    if (index < 0) return false;
    return Expect("{") && ParseOffset(index) && Expect("}");
  }

  // Returns the new index, or -1 with the error set. The first column is the number of channels
  // counted so far: a root with 6 channels and a child with 3 get columns 0 and 6, and the joint
  // after them 9.
  int AddJoint(const std::string& name, int parent, bool endSite, int line) {
    if (static_cast<int>(motion_.skeleton.joints.size()) >= kMaxBvhJoints) {
      FailAt(line, "more joints than the limit of " + std::to_string(kMaxBvhJoints));
      return -1;
    }
    motion_.skeleton.joints.push_back({name, parent, {}, endSite});
    motion_.channels.emplace_back();
    motion_.firstChannel.push_back(motion_.channelCount);
    return static_cast<int>(motion_.skeleton.joints.size()) - 1;
  }

  bool ParseOffset(int joint) {
    if (!Expect("OFFSET")) return false;
    double xyz[3];
    for (double& value : xyz) {
      if (!ExpectNumber(value)) return false;
    }
    motion_.skeleton.joints[static_cast<std::size_t>(joint)].offset = {xyz[0], xyz[1], xyz[2]};
    return true;
  }

  bool ParseChannels(int joint) {
    if (!Expect("CHANNELS")) return false;
    if (next_ >= tokens_.size()) return FailHere("missing channel count");
    long long count = 0;
    // There are six channels and none may be listed twice, so a larger count could not be met.
    if (!ParseCount(tokens_[next_].text, count) || count < 1 || count > 6) {
      return FailHere("channel count must be 1 to 6");
    }
    ++next_;
    std::vector<BvhChannel>& channels = motion_.channels[static_cast<std::size_t>(joint)];
    for (long long i = 0; i < count; ++i) {
      if (next_ >= tokens_.size()) return FailHere("missing channel name");
      BvhChannel channel;
      if (!ChannelFromName(tokens_[next_].text, channel)) {
        return FailHere("unknown channel '" + std::string(tokens_[next_].text) + "'");
      }
      for (BvhChannel existing : channels) {
        if (existing == channel) return FailHere("channel listed twice");
      }
      // Kept in the file's order, which is the order of the columns and, for rotations, of the
      // multiplication in PoseFromFrame.
      channels.push_back(channel);
      ++next_;
    }
    motion_.channelCount += static_cast<int>(count);
    return true;
  }

  // Works on lines rather than tokens. NextNonBlankLine leaves line on the line it found, so
  // messages can name it, and ++line then steps past it before the next search.
  bool ParseMotion() {
    std::size_t line = motionLine_ + 1;
    std::vector<std::string_view> words;
    if (!NextNonBlankLine(line, words)) return Fail("missing 'Frames:' line");
    long long frames = 0;
    if (words.size() != 2 || words[0] != "Frames:" || !ParseCount(words[1], frames)) {
      return FailAt(static_cast<int>(line) + 1, "expected 'Frames: <count>'");
    }
    if (frames < 1 || frames > kMaxBvhFrames) {
      return FailAt(static_cast<int>(line) + 1, "frame count out of range");
    }
    ++line;
    if (!NextNonBlankLine(line, words)) return Fail("missing 'Frame Time:' line");
    double frameTime = 0.0;
    if (words.size() != 3 || words[0] != "Frame" || words[1] != "Time:" ||
        !ParseNumber(words[2], frameTime)) {
      return FailAt(static_cast<int>(line) + 1, "expected 'Frame Time: <seconds>'");
    }
    if (!(frameTime > 0.0) || frameTime > kMaxBvhFrameTime) {
      return FailAt(static_cast<int>(line) + 1, "frame time out of range");
    }
    ++line;
    motion_.frameCount = static_cast<int>(frames);
    motion_.frameTime = frameTime;
    return ParseFrames(line);
  }

  // Reads the declared frames. Some real files (Boxing_Toes.bvh among Debian's samples) hold a
  // frame more than they declare: frames past the count must be well formed too, and are left
  // out, so the declared count bounds what is kept.
  bool ParseFrames(std::size_t line) {
    // At least 1, because the root must declare a channel. With 6 columns, 500 declared frames and
    // 10 lines left, the reservation below is for 60 values, not 3000; its inner min keeps the
    // subtraction from wrapping below zero.
    const std::size_t columns = static_cast<std::size_t>(motion_.channelCount);
    const std::size_t frames = static_cast<std::size_t>(motion_.frameCount);
    // Never reserve more than the remaining lines could hold.
    motion_.values.reserve(columns * std::min(frames, lines_.size() - std::min(line, lines_.size())));
    std::size_t frame = 0;
    std::vector<std::string_view> words;
    while (NextNonBlankLine(line, words)) {
      const int lineNumber = static_cast<int>(line) + 1;
      if (words.size() != columns) {
        return FailAt(lineNumber, "frame " + std::to_string(frame + 1) + " has " +
                                      std::to_string(words.size()) + " values, expected " +
                                      std::to_string(columns));
      }
      for (std::string_view word : words) {
        double value = 0.0;
        if (!ParseNumber(word, value)) {
          // Appended, not added: GCC 12 at -O3 warns falsely (-Wrestrict) on operator+ here.
          return FailAt(lineNumber, std::string("'").append(word).append("' is not a number"));
        }
        if (frame < frames) motion_.values.push_back(value);
      }
      // Counts surplus frames too, so the test after the loop catches a shortage alone, and on
      // success values holds frames x columns numbers.
      ++frame;
      ++line;
    }
    if (frame < frames) {
      return Fail("truncated motion: " + std::to_string(frames) + " frames declared, " +
                  std::to_string(frame) + " found");
    }
    return true;
  }

  bool NextNonBlankLine(std::size_t& line, std::vector<std::string_view>& words) {
    for (; line < lines_.size(); ++line) {
      words = SplitWords(lines_[line]);
      if (!words.empty()) return true;
    }
    return false;
  }

  // Moves the cursor only on a match, so after a mismatch FailHere still points at the word found.
  bool Expect(std::string_view word) {
    if (next_ >= tokens_.size()) {
      return FailHere("expected '" + std::string(word) + "', found the end of the hierarchy");
    }
    if (tokens_[next_].text != word) {
      return FailHere("expected '" + std::string(word) + "', found '" +
                      std::string(tokens_[next_].text) + "'");
    }
    ++next_;
    return true;
  }

  bool ExpectNumber(double& value) {
    if (next_ >= tokens_.size()) return FailHere("expected a number");
    if (!ParseNumber(tokens_[next_].text, value)) {
      return FailHere("expected a number, found '" + std::string(tokens_[next_].text) + "'");
    }
    ++next_;
    return true;
  }

  int LastLine() const { return tokens_.empty() ? 1 : tokens_.back().line; }

  bool FailHere(const std::string& message) {
    return FailAt(next_ < tokens_.size() ? tokens_[next_].line : LastLine(), message);
  }
  bool FailAt(int line, const std::string& message) {
    return Fail("line " + std::to_string(line) + ": " + message);
  }
  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }

  BvhMotion& motion_;
  std::vector<std::string_view> lines_;
  std::vector<Token> tokens_;
  std::size_t next_ = 0;
  // Index into lines_, from 0.
  std::size_t motionLine_ = 0;
  std::string error_;
};

Mat3 ChannelRotation(BvhChannel channel, double degrees) {
  switch (channel) {
    case BvhChannel::Xrotation:
      return RotationX(Radians(degrees));
    case BvhChannel::Yrotation:
      return RotationY(Radians(degrees));
    case BvhChannel::Zrotation:
      return RotationZ(Radians(degrees));
    default:
      return Mat3::Identity();
  }
}

}  // namespace

bool ParseBvh(std::string_view text, BvhMotion& motion, std::string& error) {
  return BvhParser(text, motion).Parse(error);
}

bool ReadBvhFile(const std::string& path, BvhMotion& motion, std::string& error) {
  const FileContents file = ReadRegularFile(path, static_cast<std::size_t>(kMaxBvhFileBytes));
  if (file.problem != FileProblem::None) {
    error = path + ": " + file.reason;
    return false;
  }
  if (!ParseBvh(file.bytes, motion, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

void PoseFromFrame(const BvhMotion& motion, int frame, SkeletonPose& pose) {
  const double* values = motion.Frame(frame);
  const std::size_t count = motion.skeleton.joints.size();
  pose.localRotations.resize(count);
  pose.localTranslations.resize(count);
  for (std::size_t joint = 0; joint < count; ++joint) {
    Mat3 rotation = Mat3::Identity();
    // Without position channels the joint stays at its offset, and a channel replaces just its own
    // axis: offset (0, 10, 5) with a Yposition of 12 gives (0, 12, 5).
    Vec3 translation = motion.skeleton.joints[joint].offset;
    const double* channelValues = values + motion.firstChannel[joint];
    const std::vector<BvhChannel>& channels = motion.channels[joint];
    for (std::size_t i = 0; i < channels.size(); ++i) {
      const double value = channelValues[i];
      switch (channels[i]) {
        // A position channel is the joint's place in its parent, not a move from its offset,
        // as general BVH readers take it (for CMU's root, whose offset is zero, both agree).
        case BvhChannel::Xposition:
          translation.x() = value;
          break;
        case BvhChannel::Yposition:
          translation.y() = value;
          break;
        case BvhChannel::Zposition:
          translation.z() = value;
          break;
        default:
          // Rotations multiply left to right in listed order: Zrotation, Xrotation, Yrotation
          // gives Rz * Rx * Ry. Another order would in general give a different pose.
          rotation = rotation * ChannelRotation(channels[i], value);
          break;
      }
    }
    pose.localRotations[joint] = rotation;
    pose.localTranslations[joint] = translation;
  }
}

}  // namespace replay
