/*
 * Builds a fresh pipeline from the weights folder on each call; a failed load is recorded but
 * still returns null, so callers assert.
 */
#include "tests/pose/PoseTestSetup.h"

#include <gtest/gtest.h>

namespace pose_test {

std::unique_ptr<pose::PosePipeline> MakePipeline(pose::LandmarkModel model, bool filter) {
  pose::PipelineSettings settings;
  settings.model = model;
  settings.filter.enabled = filter;
  std::string error;
  std::unique_ptr<pose::PosePipeline> pipeline =
      pose::PosePipeline::Create(kWeights, settings, error);
  EXPECT_NE(pipeline, nullptr) << error;
  return pipeline;
}

}  // namespace pose_test
