// The benchmark's peer: one converted pose network on onnxruntime's CPU library (npm
// onnxruntime-node), timed in-process in blocks that sorvelin_bench_pose asks for on stdin.
//   node onnxruntime_peer.js MODEL.onnx INPUT.f32 THREADS
// INPUT.f32 holds the NCHW float input (batch 1, 3 channels, square). Prints "ready" and the
// network's first output, then for each line "N" on stdin one line "times" and N times in ms.
'use strict';
const fs = require('fs');
const readline = require('readline');
const ort = require('onnxruntime-node');

async function main() {
  const [model, inputFile, threadText] = process.argv.slice(2);
  const bytes = fs.readFileSync(inputFile);
  const values = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  const side = Math.round(Math.sqrt(values.length / 3));
  const session = await ort.InferenceSession.create(model, {
    intraOpNumThreads: Number(threadText),
    interOpNumThreads: 1,
    executionMode: 'sequential',
    graphOptimizationLevel: 'all',
    extra: {session: {intra_op: {allow_spinning: '0'}}},
  });
  const feeds = {[session.inputNames[0]]: new ort.Tensor('float32', values, [1, 3, side, side])};
  const first = await session.run(feeds);
  console.log('ready ' + Array.from(first[session.outputNames[0]].data).join(' '));
  const lines = readline.createInterface({input: process.stdin});
  for await (const line of lines) {
    const count = Number(line);
    const times = [];
    for (let i = 0; i < count; ++i) {
      const start = process.hrtime.bigint();
      await session.run(feeds);
      times.push(Number(process.hrtime.bigint() - start) / 1e6);
    }
    console.log('times ' + times.join(' '));
  }
}

main().catch((error) => {
  console.error('onnxruntime_peer: ' + error.message);
  process.exit(1);
});
