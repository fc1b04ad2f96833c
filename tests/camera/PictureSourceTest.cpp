// Picture sources and the capture worker on files written here: a short MJPEG video whose
// pictures each carry their number as a grey level, and folders of pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <new>
#include <opencv2/core.hpp>
#include <stdexcept>
#include <thread>

#include "camera/CaptureWorker.h"
#include "camera/PictureSource.h"

using namespace camera;

namespace {

constexpr int kPictures = 10;

// Numbers 0 to 9 become greys 20 to 200, which fit in a byte. The steps of 20 leave NumberOf()
// room to round: a mean of 57 gives 1.85, so 2.
cv::Mat Numbered(int number) { return cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(20 + 20 * number)); }

// The number a picture carries; MJPEG keeps flat grey levels within a few steps.
int NumberOf(const cv::Mat& picture) { return static_cast<int>(std::lround((cv::mean(picture)[0] - 20) / 20)); }

// The start of a PNG whose header declares 40000 x 40000 pixels, and nothing to decode.
std::string LyingPng() {
  return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x9c\x40\0\0\x9c\x40\x08\x02\0\0\0", 29) +
         std::string(40, '\0');
}

class PictureSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("camera-source-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_ / "pictures");
    video_ = (folder_ / "clip.avi").string();
    cv::VideoWriter writer(video_, cv::CAP_OPENCV_MJPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10.0,
                           cv::Size(64, 48));
    // A fatal failure here keeps the test body from running on a video that was never written.
    ASSERT_TRUE(writer.isOpened());
    for (int i = 0; i < kPictures; ++i) writer.write(Numbered(i));
    // Finishes the AVI on disk before a test opens it.
    writer.release();
    // Written out of name order, so a source that played them in order of creation would show 1
    // first and fail.
    for (const auto& [name, number] : {std::pair{"b.png", 1}, {"a.png", 0}, {"c.jpg", 2}}) {
      cv::imwrite((folder_ / "pictures" / name).string(), Numbered(number));
    }
    // The folder test expects just the three pictures, so this file has to be passed over.
    std::ofstream(folder_ / "pictures" / "notes.txt") << "not a picture";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  CameraSettings FileSettings(const std::string& file, bool loop) {
    CameraSettings settings;
    settings.file = file;
    settings.loop = loop;
    // Differs from the 10 a second written into the video, so the rate a source reports tells
    // whether it came from the file or from here.
    settings.framesPerSecond = 5;
    return settings;
  }

  // Returns null after recording the reason when opening fails. ASSERT_TRUE can't be used in a
  // function that returns a value, so tests that go on to use the source check it themselves.
  std::unique_ptr<PictureSource> Open(const CameraSettings& settings) {
    std::string error;
    std::unique_ptr<PictureSource> source = OpenPictureSource(settings, error);
    EXPECT_TRUE(source) << error;
    return source;
  }

  std::filesystem::path folder_;
  std::string video_;
};

TEST_F(PictureSourceTest, AVideoPlaysItsPicturesInOrderAtItsOwnRateAndLoops) {
  for (bool loop : {true, false}) {
    SCOPED_TRACE(loop);
    std::unique_ptr<PictureSource> source = Open(FileSettings(video_, loop));
    ASSERT_TRUE(source);
    EXPECT_DOUBLE_EQ(source->FramesPerSecond(), 10.0);
    EXPECT_TRUE(source->IsFile());
    cv::Mat picture;
    for (int i = 0; i < kPictures; ++i) {
      ASSERT_TRUE(source->Next(picture));
      EXPECT_EQ(picture.type(), CV_8UC3);
      EXPECT_EQ(NumberOf(picture), i);
    }
    EXPECT_EQ(source->Next(picture), loop);
    if (loop) {
      EXPECT_EQ(NumberOf(picture), 0);
      // Pictures passed over, across the start again too, are not delivered.
      for (int i = 1; i < kPictures + 2; ++i) ASSERT_TRUE(source->Skip());
      ASSERT_TRUE(source->Next(picture));
      EXPECT_EQ(NumberOf(picture), 2);
    }
  }
}

TEST_F(PictureSourceTest, AFolderPlaysItsPicturesInNameOrderAtTheSettingsRate) {
  std::unique_ptr<PictureSource> source = Open(FileSettings((folder_ / "pictures").string(), true));
  ASSERT_TRUE(source);
  EXPECT_DOUBLE_EQ(source->FramesPerSecond(), 5.0);
  cv::Mat picture;
  // The fourth picture is the first one again, which shows the folder looping.
  for (int expected : {0, 1, 2, 0}) {
    ASSERT_TRUE(source->Next(picture));
    EXPECT_EQ(NumberOf(picture), expected);
  }
}

TEST_F(PictureSourceTest, WhatCannotBeOpenedIsNamedWithTheReason) {
  std::filesystem::create_directories(folder_ / "empty");
  std::filesystem::create_directories(folder_ / "broken");
  std::ofstream(folder_ / "broken" / "a.png") << "PNG? no";
  std::filesystem::create_directories(folder_ / "lying");
  std::ofstream(folder_ / "lying" / "a.png", std::ios::binary) << LyingPng();
  std::ofstream(folder_ / "text.avi") << "not a video";
  const std::string text = (folder_ / "text.avi").string();
  const std::string fifo = (folder_ / "fifo.avi").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string loop = (folder_ / "loop.avi").string();
  std::filesystem::create_symlink(loop, loop);
  struct Case {
    std::string device, file, error;
  };
  const Case cases[] = {
      {"/nonexistent/video7", "", "/nonexistent/video7: no such camera"},
      {"/dev/null", "", "/dev/null: not a V4L2 camera"},
      {text, "", text + ": not a V4L2 camera"},
      {"", (folder_ / "missing.avi").string(), (folder_ / "missing.avi").string() + ": no such video file or picture folder"},
      {"", text, text + ": not a video file that can be read"},
      {"", fifo, fifo + ": is a FIFO (named pipe), not a file"},
      {"", "/dev/zero", "/dev/zero: is a device, not a file"},
      {"", loop, loop + ": cannot be opened: Too many levels of symbolic links"},
      {"", (folder_ / "empty").string(), (folder_ / "empty").string() + ": a folder without pictures (png, jpg, bmp, ppm or tif)"},
      {"", (folder_ / "broken").string(),
       (folder_ / "broken" / "a.png").string() +
           ": is not a picture in a format read here (PNG, JPEG, BMP, PBM, PGM, PPM, TIFF or WebP)"},
      {"", (folder_ / "lying").string(),
       (folder_ / "lying" / "a.png").string() +
           ": declares a picture of 40000x40000 pixels (at most 16384 a side and 67108864 in all are read)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    CameraSettings settings;
    if (!c.device.empty()) settings.device = c.device;
    settings.file = c.file;
    std::string error;
    EXPECT_FALSE(OpenPictureSource(settings, error));
    EXPECT_EQ(error, c.error);
  }
}

// A picture that lies about its size, and one replaced by a FIFO while the folder plays, are
// each passed over without waiting; the pictures after them play on.
TEST_F(PictureSourceTest, AFolderPassesOverPicturesThatCannotBeRead) {
  const std::filesystem::path pictures = folder_ / "changing";
  std::filesystem::create_directories(pictures);
  for (const auto& [name, number] : {std::pair{"a.png", 0}, {"b.png", 1}, {"d.png", 3}}) {
    cv::imwrite((pictures / name).string(), Numbered(number));
  }
  std::ofstream(pictures / "c.png", std::ios::binary) << LyingPng();
  std::unique_ptr<PictureSource> source = Open(FileSettings(pictures.string(), true));
  ASSERT_TRUE(source);
  std::filesystem::remove(pictures / "b.png");
  ASSERT_EQ(::mkfifo((pictures / "b.png").c_str(), 0600), 0);
  cv::Mat picture;
  ASSERT_TRUE(source->Next(picture));
  EXPECT_EQ(NumberOf(picture), 0);
  EXPECT_FALSE(source->Next(picture));  // the FIFO
  EXPECT_FALSE(source->Next(picture));  // the lying header
  ASSERT_TRUE(source->Next(picture));
  EXPECT_EQ(NumberOf(picture), 3);
  EXPECT_TRUE(source->Skip());  // a.png, not read
  EXPECT_FALSE(source->Next(picture));
}

// A looping video is checked again at each reopening: replaced by a FIFO while it plays, it ends
// instead of leaving the decoder waiting for a writer.
TEST_F(PictureSourceTest, AVideoReplacedByAFifoIsNotReopened) {
  std::unique_ptr<PictureSource> source = Open(FileSettings(video_, true));
  ASSERT_TRUE(source);
  std::filesystem::remove(video_);
  ASSERT_EQ(::mkfifo(video_.c_str(), 0600), 0);
  cv::Mat picture;
  for (int i = 0; i < kPictures; ++i) ASSERT_TRUE(source->Next(picture));
  EXPECT_FALSE(source->Next(picture));
  EXPECT_FALSE(source->Skip());
}

// Nobody in the even pictures, a body in the odd ones.
std::optional<SolvedBody> OddPicturesShowABody(const cv::Mat& picture, double) {
  if (NumberOf(picture) % 2 == 0) return std::nullopt;
  return SolvedBody{};
}

TEST_F(PictureSourceTest, FreeRunProcessesEveryPictureOnceOnTheFilesClock) {
  CaptureWorker worker(Open(FileSettings(video_, false)), Pacing::FreeRun, OddPicturesShowABody);
  for (int i = 0; i < kPictures; ++i) {
    // A wait of zero still has to yield a picture each time, so in this pacing the result can't
    // depend on how fast the machine is.
    const std::optional<Observation> observation = worker.Take(std::chrono::milliseconds(0));
    ASSERT_TRUE(observation);
    // The clock has already moved one period when a picture is handed over: at 10 a second the
    // first is stamped 0.1 and the tenth 1.0.
    EXPECT_DOUBLE_EQ(observation->seconds, (i + 1) / 10.0);
    EXPECT_EQ(observation->body.has_value(), i % 2 == 1);
    EXPECT_EQ(NumberOf(worker.Picture()), i);
    EXPECT_EQ(worker.PictureNumber(), static_cast<std::uint64_t>(i + 1));
  }
  EXPECT_FALSE(worker.Take(std::chrono::milliseconds(0)));
  // The failed Take() above counts as a period too: ten pictures and one miss give 1.1 seconds.
  EXPECT_DOUBLE_EQ(worker.Now(), (kPictures + 1) / 10.0);  // time goes on without pictures
}

// In real time the caller gets the newest outcome, never an older one than it had, and a
// source that has run dry leaves it waiting no longer than it asked.
TEST_F(PictureSourceTest, RealTimeHandsOverTheNewestOutcomeAndNeverHangs) {
  CameraSettings settings = FileSettings(video_, false);
  // Atomic because the callback may run on another thread than this loop. Declared before the
  // worker, it is destroyed after it, so the callback never counts into a dead variable.
  std::atomic<int> processed{0};
  CaptureWorker worker(Open(settings), Pacing::RealTime, [&](const cv::Mat& picture, double seconds) {
    ++processed;
    return OddPicturesShowABody(picture, seconds);
  });
  // Below the first number, so picture 0 passes the check. Later numbers need only grow, since
  // pictures may be skipped: 0, 3, 4 is fine, while 3, 3 fails.
  int last = -1;
  while (processed < kPictures) {
    if (worker.Take(std::chrono::milliseconds(200))) {
      EXPECT_GT(NumberOf(worker.Picture()), last);
      last = NumberOf(worker.Picture());
    }
  }
  const auto before = std::chrono::steady_clock::now();
  // The callback counts a picture before returning its outcome, so the loop can end with the last
  // one still to be handed over. This call may collect it, and its result is left unchecked; the
  // next one must find nothing.
  worker.Take(std::chrono::milliseconds(50));
  EXPECT_FALSE(worker.Take(std::chrono::milliseconds(50)));
  // The two waits ask for 100 milliseconds at most; the wide limit lets a busy machine pass and
  // still catches a hang that ends late.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

// Pictures numbered from 0 at a given rate, each costing its source a given time to decode or
// to pass over; picture 1 throws, as a decoder may on a damaged file.
class ThrowingSlowSource : public PictureSource {
 public:
  ThrowingSlowSource(double rate, std::chrono::milliseconds cost) : rate_(rate), cost_(cost) {}
  bool Next(cv::Mat& picture) override {
    std::this_thread::sleep_for(cost_);
    const int number = next_++;
    if (number == 1) throw cv::Exception(cv::Error::StsNoMem, "out of memory", "Next", __FILE__, __LINE__);
    picture = Numbered(number % 10);
    return true;
  }
  bool Skip() override {
    std::this_thread::sleep_for(cost_);
    ++next_;
    return true;
  }
  double FramesPerSecond() const override { return rate_; }
  bool IsFile() const override { return true; }

 private:
  double rate_;
  std::chrono::milliseconds cost_;
  int next_ = 0;
};

// What the source or the processing throws loses that picture, never the process: picture 1's
// source throws, and the processing of picture 2 runs out of memory.
TEST_F(PictureSourceTest, WhatASourceOrTheProcessingThrowsLosesOnlyThatPicture) {
  const auto process = [](const cv::Mat& picture, double seconds) -> std::optional<SolvedBody> {
    if (NumberOf(picture) == 2) throw std::bad_alloc();
    return OddPicturesShowABody(picture, seconds);
  };
  CaptureWorker freeRun(std::make_unique<ThrowingSlowSource>(10.0, std::chrono::milliseconds(0)), Pacing::FreeRun,
                        process);
  ASSERT_TRUE(freeRun.Take(std::chrono::milliseconds(0)));
  EXPECT_FALSE(freeRun.Take(std::chrono::milliseconds(0)));
  EXPECT_FALSE(freeRun.Take(std::chrono::milliseconds(0)));
  ASSERT_TRUE(freeRun.Take(std::chrono::milliseconds(0)));
  EXPECT_EQ(NumberOf(freeRun.Picture()), 3);

  CaptureWorker realTime(std::make_unique<ThrowingSlowSource>(50.0, std::chrono::milliseconds(0)),
                         Pacing::RealTime, process);
  int last = -1;
  while (last < 3) {
    if (realTime.Take(std::chrono::milliseconds(200))) last = NumberOf(realTime.Picture());
    EXPECT_NE(last, 1);
    EXPECT_NE(last, 2);
  }
}

// A file slower to decode than its rate (a phone's 240 pictures a second) is still tracked: what
// a pass drops is bounded, so the worker never owes more at each pass, and it stops between
// the pictures it drops. A worker that fell further behind at each pass would never reach the
// tenth outcome within the test's time-out.
TEST_F(PictureSourceTest, AFileSlowerThanItsRateIsStillTrackedAndStops) {
  std::atomic<int> processed{0};
  auto worker = std::make_unique<CaptureWorker>(
      std::make_unique<ThrowingSlowSource>(240.0, std::chrono::milliseconds(10)), Pacing::RealTime,
      [&](const cv::Mat& picture, double seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the networks' time
        ++processed;
        return OddPicturesShowABody(picture, seconds);
      });
  int taken = 0;
  while (taken < 10) {
    if (worker->Take(std::chrono::milliseconds(200))) ++taken;
  }
  worker.reset();
  EXPECT_GE(processed.load(), 10);
}

}  // namespace
