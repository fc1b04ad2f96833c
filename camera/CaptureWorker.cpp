#include "camera/CaptureWorker.h"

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

void CaptureWorker::Run() {
  const bool paced = source_->IsFile();
  std::uint64_t count = 0;
  cv::Mat picture;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (paced) {
        // A file plays at its own rate: picture n is due n periods after the start.
        const auto due = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(static_cast<double>(count) / framesPerSecond_));
        changed_.wait_until(lock, due, [this] { return stopping_; });
      }
      if (stopping_) return;
    }
    // Behind time, as a camera would, a file drops the pictures whose moment has passed.
    const double dueCount = std::floor(SteadySeconds() * framesPerSecond_);
    while (paced && static_cast<double>(count) < dueCount && source_->Next(picture)) ++count;
    if (!source_->Next(picture)) {
      std::unique_lock<std::mutex> lock(mutex_);
      if (changed_.wait_for(lock, kRetryPause, [this] { return stopping_; })) return;
      continue;
    }
    ++count;
    const double seconds = SteadySeconds();
    Observation observation{seconds, process_(picture, seconds)};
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
    if (!source_->Next(picture)) return std::nullopt;
    const double seconds = Now();
    picture_ = picture;
    ++pictureNumber_;
    return Observation{seconds, process_(picture, seconds)};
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
