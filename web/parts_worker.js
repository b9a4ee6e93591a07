// A worker of the page that reads parts of a large export for the program (parts_worker.cpp,
// built as quarlix_parts.js and .wasm). The page first sends {module}, the compiled program, which
// the worker instantiates and warms up while the page reads the file. Then, for each export:
//   {plan: {file, partBytes}}: where the parts of the file (a File) begin; answered with {starts}.
//   {size, partBytes, starts, fallbackTime, first, step, and pieces or file}: reads parts first,
//     first + step, ... of the export, which is given either as the pieces this worker needs
//     ({offset, bytes}: the text before the first part and its own parts) or as the File, from
//     which it reads those pieces itself. Answered with {parts}, each {index, bytes} (bytes empty
//     when the part could not be read as one).
// Any failure is answered with {error}. A read outside the pieces fails, and the parts it was for
// are left to the program.
'use strict';
importScripts('quarlix_parts.js');

const none = new Uint8Array(0);
let program = null;  // resolves to the instance
let job = null;      // the export being read: {pieces, file, bounds, starts, parts}

// The bytes [offset, offset + length) of the export, from a piece that holds them all. Read from
// the File, the piece is the text before the parts or the part that `offset` lies in.
function bytesAt(offset, length) {
  let piece = job.pieces.find((p) => p.offset <= offset && offset + length <= p.offset + p.bytes.length);
  if (!piece && job.file) {
    let from = offset, to = offset + length;
    for (let i = 0; i + 1 < job.bounds.length; ++i) {
      if (job.bounds[i] <= offset && offset < job.bounds[i + 1]) {
        from = job.bounds[i];
        to = Math.max(to, job.bounds[i + 1]);
        break;
      }
    }
    piece = {offset: from, bytes: new Uint8Array(new FileReaderSync().readAsArrayBuffer(job.file.slice(from, to)))};
    job.pieces.push(piece);
    if (piece.offset + piece.bytes.length < offset + length) return none;
  }
  return piece ? piece.bytes.subarray(offset - piece.offset, offset - piece.offset + length) : none;
}

onmessage = (event) => {
  const message = event.data;
  if (message.module) {
    program = createQuarlixParts({
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(message.module, imports).then((instance) => receive(instance, message.module));
        return {};
      },
      readFile: bytesAt,
      starts: () => job.starts,
      partStart: (at) => job.starts.push(at),
      partRead: (index, bytes) => job.parts.push({index, bytes}),
    }).then((instance) => {
      instance._quarlix_warm_up();
      return instance;
    });
    return;
  }
  program.then((instance) => {
    if (message.plan) {
      job = {pieces: [], file: message.plan.file, bounds: [], starts: []};
      instance._quarlix_part_starts(message.plan.file.size, message.plan.partBytes);
      const starts = job.starts;
      job = null;
      postMessage({starts});
      return;
    }
    const {size, partBytes, starts, fallbackTime, first, step} = message;
    job = {pieces: message.pieces || [], file: message.file, bounds: [0, ...starts, size], starts, parts: []};
    instance._quarlix_read_parts(size, fallbackTime, partBytes, first, step);
    const parts = job.parts;
    job = null;
    postMessage({parts}, parts.map((part) => part.bytes.buffer));
  }).catch((error) => {
    job = null;
    postMessage({error: String((error && error.message) || error)});
  });
};
