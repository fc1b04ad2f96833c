// Writes the inputs the tool runs meet into a folder: a short video of the photo's player (and
// the same as MPEG-4 grown past 4 GiB, sparsely), the photo in grey and with alpha, and broken
// files (a cut-off JPEG and video, text, empty files, a PNG whose header declares 40000 x 40000
// pixels, a progressive JPEG of thousands of scans).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace {

bool WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  return static_cast<bool>(file);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A PNG of 69 bytes whose header declares width x height pixels.
std::string LyingPng(std::uint32_t width, std::uint32_t height) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  for (std::uint32_t side : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((side >> shift) & 0xFF);
  }
  png += std::string("\x08\x02\0\0\0", 5) + std::string(4, '\0');  // 8-bit RGB, no CRC
  png += std::string("\0\0\0\x0cIDAT", 8) + std::string(12, '\x78') + std::string(4, '\0');
  png += std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);
  return png;
}

// A progressive JPEG of the photo's corner whose last scan comes 3000 times: each costs the
// decoder a pass over the whole picture.
std::string ManyScansJpeg(const cv::Mat& photo) {
  std::vector<unsigned char> encoded;
  cv::imencode(".jpg", photo(cv::Rect(0, 0, 64, 64)), encoded, {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
  const std::string valid(encoded.begin(), encoded.end());
  const std::size_t lastScan = valid.rfind("\xFF\xDA");
  const std::string scan = valid.substr(lastScan, valid.size() - 2 - lastScan);
  std::string file = valid.substr(0, valid.size() - 2);
  for (int i = 0; i < 3000; ++i) file += scan;
  return file + "\xFF\xD9";
}

// The photo's six frames as MPEG-4, grown with zeros (a hole, on any file system that has them)
// past 4 GiB: the demuxer stops at the first empty box after the movie's.
bool WriteLargeVideo(const std::filesystem::path& path, const std::vector<cv::Mat>& frames) {
  {
    cv::VideoWriter writer(path.string(), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('m', 'p', '4', 'v'), 25.0,
                           frames.front().size());
    if (!writer.isOpened()) return false;
    for (const cv::Mat& frame : frames) writer.write(frame);
  }
  return ::truncate(path.c_str(), (std::int64_t{4} << 30) + (1 << 20)) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_pose_fixtures FOLDER MESSI.jpg\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const cv::Mat messi = cv::imread(argv[2], cv::IMREAD_COLOR);
  if (messi.empty()) {
    std::fprintf(stderr, "write_pose_fixtures: cannot read %s\n", argv[2]);
    return 1;
  }
  cv::Mat grey, rgba;
  cv::cvtColor(messi, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(messi, rgba, cv::COLOR_BGR2BGRA);
  bool ok = cv::imwrite((folder / "grey.png").string(), grey) &&
            cv::imwrite((folder / "rgba.png").string(), rgba) &&
            cv::imwrite((folder / "nobody.png"). string(),
                        cv::Mat(240, 320, CV_8UC3, cv::Scalar(40, 90, 30)));

  // Six frames of the player sliding right, as Motion JPEG (OpenCV's own writer).
  const std::string video = (folder / "messi.avi").string();
  std::vector<cv::Mat> moving;
  {
    cv::VideoWriter writer(video, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0,
                           messi.size());
    ok = ok && writer.isOpened();
    for (int i = 0; ok && i < 6; ++i) {
      cv::Mat frame;
      cv::warpAffine(messi, frame, cv::Matx23f(1, 0, 5.0f * static_cast<float>(i), 0, 1, 0),
                     messi.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      writer.write(frame);
      moving.push_back(frame);
    }
  }
  ok = ok && WriteLargeVideo(folder / "large.mp4", moving);
  const std::string photo = ReadBytes(argv[2]);
  const std::string frames = ReadBytes(video);
  ok = ok && WriteBytes(folder / "cut.jpg", photo.substr(0, photo.size() / 2)) &&
       WriteBytes(folder / "cut.avi", frames.substr(0, frames.size() / 2)) &&
       WriteBytes(folder / "notes.txt", "not a picture\n") &&
       WriteBytes(folder / "empty.png", "") &&
       WriteBytes(folder / "broken.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)) &&
       WriteBytes(folder / "lying.png", LyingPng(40000, 40000)) &&
       WriteBytes(folder / "lying-small.png", LyingPng(4000, 4000)) &&
       WriteBytes(folder / "scans.jpg", ManyScansJpeg(messi));
  if (!ok) std::fprintf(stderr, "write_pose_fixtures: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
