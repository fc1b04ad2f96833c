#pragma once
// Capture and inference off the caller's thread. In real time a worker thread takes each
// picture as the source delivers it (a file at its own rate), processes it and keeps only the
// newest outcome; the caller takes that, waiting at most a given time for a newer one. In free
// run there is no thread: each Take processes the source's next picture, so tests and
// benchmarks see every picture once. Nothing the source or the processing throws leaves the
// worker: the picture is lost, and the next one is tried.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <opencv2/core/mat.hpp>

#include "camera/PersonFlow.h"
#include "camera/PictureSource.h"
#include "camera/Settings.h"

namespace camera {

// What a picture shows: the body in it, or nobody.
using PictureProcessor = std::function<std::optional<SolvedBody>(const cv::Mat& picture, double seconds)>;

class CaptureWorker {
 public:
  CaptureWorker(std::unique_ptr<PictureSource> source, Pacing pacing, PictureProcessor process);
  ~CaptureWorker();
  CaptureWorker(const CaptureWorker&) = delete;
  CaptureWorker& operator=(const CaptureWorker&) = delete;

  // The newest outcome not taken before; empty when none came within maxWait (real time) or the
  // source has nothing more (free run).
  std::optional<Observation> Take(std::chrono::milliseconds maxWait);

  // The picture of the newest outcome taken, and a number that grows with every new one.
  const cv::Mat& Picture() const { return picture_; }
  std::uint64_t PictureNumber() const { return pictureNumber_; }

  // The time on the outcomes' clock: a steady clock in real time, one period a take in free run.
  double Now() const;
  double Period() const { return 1.0 / framesPerSecond_; }

 private:
  void Run();
  bool Stopping();
  bool NextPicture(cv::Mat& picture);
  bool SkipPicture();
  std::optional<Observation> Observe(const cv::Mat& picture, double seconds);
  double SteadySeconds() const;

  std::unique_ptr<PictureSource> source_;
  const Pacing pacing_;
  const PictureProcessor process_;
  const double framesPerSecond_;
  const std::chrono::steady_clock::time_point start_;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  std::optional<Observation> newest_;  // guarded by mutex_
  cv::Mat newestPicture_;              // guarded by mutex_

  cv::Mat picture_;
  std::uint64_t pictureNumber_ = 0;
  std::uint64_t freeRunCount_ = 0;
  std::thread thread_;  // last: it starts once everything above is ready
};

}  // namespace camera
