// Runs the BlazePose graph models with TensorFlow.js's reference CPU runtime on the fixed
// inputs below and writes what they give, for the tests to compare OpenCV's run against.
//   node goldens.js MODELS_FOLDER OUT_FOLDER   (NODE_PATH names the tfjs packages)
'use strict';
const fs = require('fs');
const path = require('path');
const tf = require('@tensorflow/tfjs-core');
require('@tensorflow/tfjs-backend-cpu');
const converter = require('@tensorflow/tfjs-converter');

// The same integer formulas as tests/pose/GoldenInputs.h: exact in float on both sides.
function pattern(kind, size, x, y, c) {
  switch (kind) {
    case 0: return ((x * x + 3 * y * y + 4000 * c) >> 6) & 255;
    case 1: return ((x * 7 + y * 13 + c * 29) ^ (x * y >> 5)) & 255;
    default: {
      const dx = x - (size >> 1), dy = y - (size >> 2);
      const inside = dx * dx + 4 * dy * dy < (size * size >> 4);
      return inside ? (200 - c * 40) : ((x >> 4) + (y >> 4) & 1) * 160 + c * 20;
    }
  }
}

function input(kind, size, low, high) {
  const data = new Float32Array(size * size * 3);
  for (let y = 0; y < size; ++y)
    for (let x = 0; x < size; ++x)
      for (let c = 0; c < 3; ++c)
        data[(y * size + x) * 3 + c] = low + (high - low) * (pattern(kind, size, x, y, c) / 255);
  return tf.tensor4d(data, [1, size, size, 3]);
}

async function load(folder, name) {
  const graph = JSON.parse(fs.readFileSync(path.join(folder, name + '.json')));
  const weights = fs.readFileSync(path.join(folder, name + '.bin'));
  return converter.loadGraphModel(tf.io.fromMemory({
    modelTopology: graph.modelTopology,
    weightSpecs: graph.weightsManifest[0].weights,
    weightData: weights.buffer.slice(weights.byteOffset, weights.byteOffset + weights.length),
  }));
}

const round = (v) => Number(v.toPrecision(9));

async function main() {
  const [models, out] = process.argv.slice(2);
  await tf.setBackend('cpu');
  for (const name of ['lite', 'full']) {
    const model = await load(models, 'blazepose-' + name);
    const cases = [];
    for (let kind = 0; kind < 3; ++kind) {
      const [landmarks, flag, world] = model.execute(input(kind, 256, 0, 1),
          ['Identity_2:0', 'Identity_3:0', 'Identity_4:0']);
      cases.push({pattern: kind, landmarks: Array.from(landmarks.dataSync(), round),
                  poseFlag: round(flag.dataSync()[0]), world: Array.from(world.dataSync(), round)});
    }
    fs.writeFileSync(path.join(out, 'landmark-' + name + '.json'), JSON.stringify({cases}) + '\n');
  }
  const detector = await load(models, 'blazepose-detector');
  const cases = [];
  for (let kind = 0; kind < 3; ++kind) {
    const rows = detector.execute(input(kind, 224, -1, 1), 'Identity:0').dataSync();
    // A sample of the 2254 anchors' rows keeps the file small.
    const sample = [];
    for (let row = kind; row < 2254; row += 23) {
      sample.push({row, values: Array.from(rows.slice(row * 13, row * 13 + 13), round)});
    }
    cases.push({pattern: kind, rows: sample});
  }
  fs.writeFileSync(path.join(out, 'detector.json'), JSON.stringify({cases}) + '\n');
}

main().catch((error) => { console.error(error); process.exit(1); });
