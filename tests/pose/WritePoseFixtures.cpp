// Writes the inputs the tool runs meet into a folder: a short video of the photo's player, the
// photo in grey and with alpha, and broken files (a cut-off JPEG and video, text, empty files).
#include <cstdio>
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
  {
    cv::VideoWriter writer(video, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25.0,
                           messi.size());
    ok = ok && writer.isOpened();
    for (int i = 0; ok && i < 6; ++i) {
      cv::Mat frame;
      cv::warpAffine(messi, frame, cv::Matx23f(1, 0, 5.0f * static_cast<float>(i), 0, 1, 0),
                     messi.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      writer.write(frame);
    }
  }
  const std::string photo = ReadBytes(argv[2]);
  const std::string frames = ReadBytes(video);
  ok = ok && WriteBytes(folder / "cut.jpg", photo.substr(0, photo.size() / 2)) &&
       WriteBytes(folder / "cut.avi", frames.substr(0, frames.size() / 2)) &&
       WriteBytes(folder / "notes.txt", "not a picture\n") &&
       WriteBytes(folder / "empty.png", "") &&
       WriteBytes(folder / "broken.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  if (!ok) std::fprintf(stderr, "write_pose_fixtures: cannot write into %s\n", argv[1]);
  return ok ? 0 : 1;
}
