// A worker of the page that reads parts of a large export for the program (parts_worker.cpp,
// built as quarlix_parts.js and .wasm). The page first sends {module}, the compiled program, which
// the worker instantiates and warms up while the page reads the file; then, for each export, the export's size, the pieces of it this worker
// reads ({offset, bytes}: the text before the first part and its own parts), how it is cut into
// parts (the size, the starts) and which of them this worker reads. The worker answers with
// {parts}, each {index, bytes} (bytes empty when the part could not be read as one), or with
// {error}. A read outside the pieces fails, and the parts it was for are left to the program.
'use strict';
importScripts('quarlix_parts.js');

const none = new Uint8Array(0);
let program = null;  // resolves to the instance
let job = null;      // the export being read

onmessage = (event) => {
  if (event.data.module) {
    const module = event.data.module;
    program = createQuarlixParts({
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
        return {};
      },
      readFile: (offset, length) => {
        const piece = job.pieces.find((p) => p.offset <= offset && offset + length <= p.offset + p.bytes.length);
        return piece ? piece.bytes.subarray(offset - piece.offset, offset - piece.offset + length) : none;
      },
      starts: () => job.starts,
      partRead: (index, bytes) => job.parts.push({index, bytes}),
    }).then((instance) => {
      instance._quarlix_warm_up();
      return instance;
    });
    return;
  }
  const {size, pieces, partBytes, starts, fallbackTime, first, step} = event.data;
  program.then((instance) => {
    job = {pieces, starts, parts: []};
    instance._quarlix_read_parts(size, fallbackTime, partBytes, first, step);
    const parts = job.parts;
    job = null;
    postMessage({parts}, parts.map((part) => part.bytes.buffer));
  }).catch((error) => postMessage({error: String((error && error.message) || error)}));
};
