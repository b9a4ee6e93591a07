// A worker of the page that reads parts of a large export for the program (parts_worker.cpp,
// built as quarlix_parts.js and .wasm). The page first sends {module}, the compiled program, which
// the worker instantiates and warms up while the page reads the file. Then, for each part, the
// export's size, the pieces of it the part needs ({offset, bytes}: the text before the first part
// and the part's own), how the export is cut into parts (the size, the starts so far) and which
// parts to read (first, step). The worker answers each with {parts}, each {index, bytes} (bytes
// empty when the part could not be read as one), or with {error}; a part it could not read is
// left to the program.
'use strict';
importScripts('quarlix_parts.js');

const none = new Uint8Array(0);
let program = null;  // resolves to the instance
let job = null;      // the part being read: {pieces, starts, parts}

onmessage = (event) => {
  const message = event.data;
  if (message.module) {
    program = createQuarlixParts({
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(message.module, imports).then((instance) => receive(instance, message.module));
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
  const {size, pieces, partBytes, starts, fallbackTime, first, step} = message;
  program.then((instance) => {
    job = {pieces, starts, parts: []};
    instance._quarlix_read_parts(size, fallbackTime, partBytes, first, step);
    const parts = job.parts;
    job = null;
    postMessage({parts}, parts.map((part) => part.bytes.buffer));
  }).catch((error) => {
    job = null;
    postMessage({error: String((error && error.message) || error)});
  });
};
