#include "camera/CaptureWorker.h"

#include <algorithm>
#include <cmath>

namespace camera {

namespace {
// A source that delivers nothing is asked again after this, so stopping stays prompt.
constexpr std::chrono::milliseconds kRetryPause{20};
}  // namespace

CaptureWorker::CaptureWorker(std::unique_ptr<PictureSource> source, Pacing pacing, PictureProcessor process)
    : source_(std::move(source)),
      pacing_(source_->IsFile() ? pacing : Pacing::RealTime),
      process_(std::move(process)),
      framesPerSecond_(source_->FramesPerSecond()),
      start_(std::chrono::steady_clock::now()) {
  if (pacing_ == Pacing::RealTime) thread_ = std::thread([this] { Run(); });
}

CaptureWorker::~CaptureWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

double CaptureWorker::SteadySeconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

double CaptureWorker::Now() const {
  if (pacing_ == Pacing::FreeRun) return static_cast<double>(freeRunCount_) / framesPerSecond_;
  return SteadySeconds();
}

bool CaptureWorker::Stopping() {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopping_;
}

bool CaptureWorker::NextPicture(cv::Mat& picture) {
  // Whatever a decoder throws (a damaged file, memory running out) loses that picture only.
  try {
    return source_->Next(picture);
  } catch (...) {
    picture.release();
    return false;
  }
}

bool CaptureWorker::SkipPicture() {
  try {
    return source_->Skip();
  } catch (...) {
    return false;
  }
}

std::optional<Observation> CaptureWorker::Observe(const cv::Mat& picture, double seconds) {
  // A network that fails on a picture (its forward pass throwing, memory running out) finds
  // nobody in it; the next picture is tried afresh.
  try {
    return Observation{seconds, process_(picture, seconds)};
  } catch (...) {
    return std::nullopt;
  }
}

void CaptureWorker::Run() {
  const bool paced = source_->IsFile();
  std::uint64_t count = 0;  // pictures taken or dropped since the schedule began
  auto scheduleStart = start_;
  const auto dueTime = [&](std::uint64_t picture) {
    return scheduleStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(static_cast<double>(picture) / framesPerSecond_));
  };
  const auto dueCount = [&] {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - scheduleStart).count();
    return static_cast<std::uint64_t>(std::max(0.0, std::floor(seconds * framesPerSecond_)));
  };
  std::chrono::steady_clock::duration lastWork{};  // reading and processing the last picture
  cv::Mat picture;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A file plays at its own rate: picture n is due n periods after the schedule began.
      if (paced) changed_.wait_until(lock, dueTime(count), [this] { return stopping_; });
      if (stopping_) return;
    }
    if (paced) {
      // Behind time, as a camera would, a file drops the pictures whose moment has passed,
      // without decoding them where it can. A pass drops at most those due when it began, for no
      // longer than the last picture's work took (a video's frames cost a decoding even when
      // dropped), and stopping is looked at between them.
      const auto dropUntil = std::chrono::steady_clock::now() + lastWork;
      for (const std::uint64_t due = dueCount(); count < due && std::chrono::steady_clock::now() <= dropUntil;
           ++count) {
        if (Stopping()) return;
        if (!SkipPicture()) break;
      }
      // A file that cannot even drop pictures at its rate would owe more at every pass: its
      // schedule starts again from here, and it plays slower than its rate instead of tracking
      // ever fewer of them.
      if (dueCount() > count + 1) scheduleStart = std::chrono::steady_clock::now() - (dueTime(count) - scheduleStart);
    }
    if (Stopping()) return;
    const auto workStart = std::chrono::steady_clock::now();
    if (!NextPicture(picture)) {
      ++count;  // a picture that cannot be read still takes its moment
      std::unique_lock<std::mutex> lock(mutex_);
      if (changed_.wait_for(lock, kRetryPause, [this] { return stopping_; })) return;
      continue;
    }
    ++count;
    const double seconds = SteadySeconds();
    std::optional<Observation> observation = Observe(picture, seconds);
    lastWork = std::chrono::steady_clock::now() - workStart;
    if (!observation) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    newest_ = std::move(observation);
    newestPicture_ = picture.clone();
    changed_.notify_all();
  }
}

std::optional<Observation> CaptureWorker::Take(std::chrono::milliseconds maxWait) {
  if (pacing_ == Pacing::FreeRun) {
    // The clock moves on by a period at every take, pictures or not, so a source that has run
    // dry is a person gone.
    ++freeRunCount_;
    cv::Mat picture;
    if (!NextPicture(picture)) return std::nullopt;
    const double seconds = Now();
    std::optional<Observation> observation = Observe(picture, seconds);
    if (!observation) return std::nullopt;
    picture_ = picture;
    ++pictureNumber_;
    return observation;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait_for(lock, maxWait, [this] { return newest_.has_value() || stopping_; });
  if (!newest_) return std::nullopt;
  std::optional<Observation> taken = std::move(newest_);
  newest_.reset();
  picture_ = newestPicture_;
  ++pictureNumber_;
  return taken;
}

}  // namespace camera
