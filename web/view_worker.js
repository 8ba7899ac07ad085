// The page's worker: it holds the viewer's scan and display code (a WebAssembly module the page
// hands over), reads a local scan or a scan's lines from a web server, and draws screens for the
// page. The page starts it from this function's text, which also works for a page opened from disk.
function rollWorkerMain() {
    "use strict";
    const READ_CHUNK = 8 << 20; // bytes read from a local file at a time
    const FIRST_CHUNK = 1 << 20; // the first slice's size: this worker reads it while its readers start
    const READERS = 4; // workers reading the slices
    const READS_EACH = 2; // reads under way in each of them
    const SLICES_AHEAD = 16; // slices read before the walk takes them, at most
    const BLOCK_LINES = 512; // lines read and kept together
    const KEPT_BYTES = 64 << 20; // the most of a scan's bytes kept at once
    const STRIP_ZOOM = 4;

    let exports = null;
    let roll = null; // {kind: "file"|"url", lineLength, lineCount, file or url, size}
    let blocks = new Map(); // block number -> Uint8Array, least recently used first
    let keptBytes = 0;
    let busy = false;
    let nextDraw = null;
    let strip = null; // {height, rows, order, next, drawn: the strip rows drawn or asked for}
    let shownLines = null; // [first, end) of the last screen drawn
    let opening = 0; // counts the opens asked for: an open overtaken by a later one gives way
    let fetched = {open: 0, screen: 0, strip: 0};

    const memory = () => new Uint8Array(exports.memory.buffer);
    const text = (pointer) => {
        const bytes = memory();
        let end = pointer;
        while (bytes[end] !== 0) {
            end++;
        }
        return new TextDecoder().decode(bytes.subarray(pointer, end));
    };
    const scanMessage = (code) => text(exports.roll_scan_error_text(code));
    const indexMessage = (code) => text(exports.roll_index_error_text(code));
    const fail = (message) => {
        roll = null;
        postMessage({type: "error", message});
    };
    // A failure of the server's: a message of its own, raised through the draw that needed it.
    class Refusal extends Error {}
    // Lines that came for a roll no longer open: dropped without a word.
    class Superseded extends Error {}

    function put(bytes, pointer) {
        memory().set(bytes, pointer);
    }

    // Validates a local scan as the viewer does, a slice at a time: only its line index is kept,
    // and the lines are read again from the file as they come on screen. The slices are read by a
    // few workers of their own, each going on with its next slices while the walk is busy: a
    // thread takes in a file's bytes far slower than the walk goes over them.
    async function openFile(file) {
        const mine = opening;
        const size = file.size;
        const started = performance.now();
        const bounds = sliceBounds(size);
        const readers = startReaders(file, bounds);
        let walkMs = 0;
        let error = 0;
        for (let n = 0; error === 0; n++) {
            const bytes = await readers.slice(n);
            if (mine !== opening) {
                readers.stop();
                return;
            }
            hold(bytes);
            readers.giveBack(n, bytes);
            const walked = performance.now();
            if (n === 0) {
                error = exports.roll_open_file(size);
            }
            const start = n < bounds.length ? bounds[n][0] : size;
            const over = error !== 0 || exports.roll_walk(start) !== 0;
            walkMs += performance.now() - walked;
            if (over) {
                break;
            }
            postMessage({type: "progress", done: bounds[n][1], size});
        }
        readers.stop();
        error = error !== 0 ? error : exports.roll_walk_error();
        const validateMs = performance.now() - started;
        exports.roll_bytes(0);
        if (error !== 0) {
            fail(scanMessage(error));
            return;
        }
        roll = {kind: "file", file, size, lineLength: exports.roll_line_length(),
                lineCount: exports.roll_line_count()};
        blocks = new Map();
        keptBytes = 0;
        opened(file.name, validateMs, walkMs);
    }

    // The slices a file of size bytes is read in, [start, end) each: small ones first, so that the
    // walk starts while the readers are still starting and the first full slices are under way.
    function sliceBounds(size) {
        const bounds = [];
        for (let start = 0, chunk = FIRST_CHUNK; start < size; chunk = Math.min(READ_CHUNK, 2 * chunk)) {
            const end = Math.min(size, start + chunk);
            bounds.push([start, end]);
            start = end;
        }
        return bounds;
    }

    // Workers that read a file's slices, taking turns, each with a few reads under way and none
    // more than SLICES_AHEAD ahead of the walk: slice(n) gives slice n's bytes, null when they
    // could not be read, and none past the file's end.
    function startReaders(file, bounds) {
        const url = URL.createObjectURL(new Blob([`(${sliceReaderMain.toString()})();`],
                                                 {type: "text/javascript"}));
        const count = Math.max(0, Math.min(READERS, bounds.length - 1)); // slice 0 is this worker's
        const workers = Array.from({length: count}, () => new Worker(url));
        const readerOf = (read) => (read - 1) % count;
        const arrived = new Map(); // read number -> its bytes, until the walk takes them
        let wanted = null; // {read, done} of the slice the walk waits for
        let failed = false;
        const first = bounds.length > 0 ? file.slice(...bounds[0]).arrayBuffer() : null;
        const deliver = (read, bytes) => {
            if (wanted !== null && wanted.read === read) {
                wanted.done(bytes);
                wanted = null;
            } else {
                arrived.set(read, bytes);
            }
        };
        workers.forEach((worker, w) => {
            worker.onmessage = (event) => {
                const {read, bytes, length} = event.data;
                deliver(read, bytes === null ? null : new Uint8Array(bytes, 0, length));
            };
            worker.onerror = () => {
                failed = true;
                if (wanted !== null) {
                    deliver(wanted.read, null);
                }
            };
            const slices = bounds.map(([start, end], read) => [read, start, end])
                .filter(([read]) => read > 0 && readerOf(read) === w);
            worker.postMessage({file, slices, readsEach: READS_EACH, allowed: SLICES_AHEAD});
        });
        return {
            slice(n) {
                const ahead = n + SLICES_AHEAD; // may be read now
                if (ahead < bounds.length) {
                    workers[readerOf(ahead)].postMessage({allowed: ahead + 1});
                }
                if (n >= bounds.length) {
                    return Promise.resolve(new Uint8Array(0));
                }
                if (n === 0) {
                    return first.then((bytes) => new Uint8Array(bytes), () => null);
                }
                if (arrived.has(n) || failed) {
                    const bytes = arrived.has(n) ? arrived.get(n) : null;
                    arrived.delete(n);
                    return Promise.resolve(bytes);
                }
                return new Promise((done) => {
                    wanted = {read: n, done};
                });
            },
            // Slice n's buffer, once held, back to its reader to read into again.
            giveBack(n, bytes) {
                if (n > 0 && n < bounds.length && bytes !== null) {
                    workers[readerOf(n)].postMessage({spare: bytes.buffer}, [bytes.buffer]);
                }
            },
            stop() {
                workers.forEach((worker) => worker.terminate());
                URL.revokeObjectURL(url);
            },
        };
    }

    // A reader's own code: its slices read in order, readsEach under way, those numbered below
    // allowed only, each handed over whole, into buffers given back once held where it can: new
    // buffers for every slice kept the walk's worker collecting them.
    function sliceReaderMain() {
        let file = null;
        let slices = []; // [read number, start, end]
        let readsEach = 1;
        let next = 0;
        let allowed = 0;
        let underWay = 0;
        const spares = [];
        const readInto = async (start, end) => {
            const size = end - start;
            while (spares.length > 0 && spares[spares.length - 1].byteLength < size) {
                spares.pop();
            }
            let buffer = spares.length > 0 ? spares.pop() : new ArrayBuffer(size);
            const stream = file.slice(start, end).stream().getReader({mode: "byob"});
            for (let filled = 0; filled < size;) {
                const {done, value} = await stream.read(new Uint8Array(buffer, filled, size - filled));
                if (done) {
                    throw new Error("the file ended early");
                }
                buffer = value.buffer;
                filled += value.byteLength;
            }
            return buffer;
        };
        const readNext = () => {
            for (; underWay < readsEach && next < slices.length && slices[next][0] < allowed; next++) {
                const [read, start, end] = slices[next];
                underWay++;
                readInto(start, end)
                    .then((bytes) => postMessage({read, bytes, length: end - start}, [bytes]),
                          () => postMessage({read, bytes: null}))
                    .then(() => {
                        underWay--;
                        readNext();
                    });
            }
        };
        onmessage = (event) => {
            const message = event.data;
            if (message.file !== undefined) {
                ({file, slices, readsEach} = message);
            }
            if (message.spare !== undefined) {
                spares.push(message.spare);
            } else {
                allowed = message.allowed;
                readNext();
            }
        };
    }

    // A slice read into the module; none there when it could not be read (null) or held.
    function hold(bytes) {
        const pointer = bytes !== null ? exports.roll_bytes(bytes.length) : 0;
        if (pointer !== 0) {
            put(bytes, pointer);
        } else {
            exports.roll_bytes(0);
        }
    }

    function opened(name, validateMs, walkMs) {
        roll.layout = layoutName(exports.roll_format_flags());
        postMessage({type: "opened", name, lineLength: roll.lineLength, lineCount: roll.lineCount,
                     layout: roll.layout, validateMs, walkMs});
    }

    function layoutName(flags) {
        return (flags & 0x20) !== 0 ? "twin-array" : (flags & 0x40) !== 0 ? "bi-colour" : "single";
    }

    // Bytes first to last of the scan on the server, checked to be exactly those of a scan of
    // size bytes (any size when size is null).
    async function fetchRange(url, first, last, purpose, size) {
        let answer;
        try {
            answer = await fetch(url, {headers: {Range: `bytes=${first}-${last}`, "X-Roll-Purpose": purpose},
                                       cache: "no-store"});
        } catch (error) {
            throw new Refusal(`The server could not be reached for ${url}`);
        }
        const range = /^bytes (?:(\d+)-(\d+)|\*)\/(\d+)$/.exec(answer.headers.get("Content-Range") || "");
        const refuse = (message) => {
            answer.body?.cancel();
            throw new Refusal(message);
        };
        if (answer.status === 404) {
            refuse(`The scan ${url} is not on the server (HTTP 404)`);
        }
        if (answer.status === 200) {
            refuse("The server does not answer range requests, so the roll cannot be read a part at a time");
        }
        if ((answer.status === 206 || answer.status === 416) && range !== null && size !== null &&
            Number(range[3]) !== size) {
            refuse("The scan on the server has changed since the page opened it");
        }
        if (answer.status !== 206) {
            refuse(`The server refused ${url} (HTTP ${answer.status})`);
        }
        if (range === null || Number(range[1]) !== first || Number(range[2]) !== last) {
            refuse("The server answered with other bytes than those asked for");
        }
        let bytes;
        try {
            bytes = new Uint8Array(await answer.arrayBuffer());
        } catch (error) {
            throw new Refusal("The server's answer was cut short");
        }
        if (bytes.length !== last - first + 1) {
            throw new Refusal("The server's answer was cut short");
        }
        fetched[purpose] += bytes.length;
        return {bytes, size: Number(range[3])};
    }

    // Bytes first to last of the roll's scan, from the server or again from the local file.
    async function readRange(first, last, purpose) {
        const current = roll;
        if (current.kind === "url") {
            const got = await fetchRange(current.url, first, last, purpose, current.size);
            if (roll !== current) {
                throw new Superseded();
            }
            return got.bytes;
        }
        let bytes = null;
        try {
            bytes = new Uint8Array(await current.file.slice(first, last + 1).arrayBuffer());
        } catch (error) {
            // the file has changed or gone since it was opened
        }
        if (roll !== current) {
            throw new Superseded();
        }
        if (bytes === null || bytes.length !== last - first + 1) {
            throw new Refusal("The scan can no longer be read from disk: it has changed or gone since the page opened it");
        }
        fetched[purpose] += bytes.length;
        return bytes;
    }

    async function openUrl(url, indexUrl) {
        const mine = opening;
        const failOpen = (message) => mine === opening && fail(message); // not once overtaken
        let answer;
        try {
            answer = await fetch(indexUrl, {cache: "no-store"});
        } catch (error) {
            failOpen(`The server could not be reached for ${indexUrl}`);
            return;
        }
        if (!answer.ok) {
            failOpen(`The line index ${indexUrl} is not on the server (HTTP ${answer.status}): ` +
                     "make it with velm index and put it beside the scan");
            return;
        }
        let index;
        try {
            index = new Uint8Array(await answer.arrayBuffer());
        } catch (error) {
            failOpen("The server's answer was cut short");
            return;
        }
        let header;
        try {
            header = await fetchRange(url, 0, 51, "open", null);
        } catch (error) {
            failOpen(error instanceof Refusal ? error.message : String(error));
            return;
        }
        if (mine !== opening) {
            return;
        }
        const indexPointer = exports.roll_index(index.length);
        put(index, indexPointer);
        put(header.bytes, exports.roll_bytes(header.bytes.length));
        const error = exports.roll_check_index(header.size);
        if (error !== 0) {
            failOpen(indexMessage(error));
            return;
        }
        roll = {kind: "url", url, size: header.size, lineLength: exports.roll_line_length(),
                lineCount: exports.roll_line_count()};
        blocks = new Map();
        keptBytes = 0;
        opened(decodeURIComponent(url.split("/").pop()), 0, 0);
    }

    const offset = (line) => exports.roll_line_offset(line);

    // The blocks holding lines first to end - 1, fetched where missing, one request for each run
    // of missing blocks.
    async function linesAt(first, end, purpose) {
        const firstBlock = Math.floor(first / BLOCK_LINES);
        const lastBlock = Math.floor((end - 1) / BLOCK_LINES);
        for (let block = firstBlock; block <= lastBlock;) {
            if (blocks.has(block)) {
                const bytes = blocks.get(block);
                blocks.delete(block);
                blocks.set(block, bytes);
                block++;
                continue;
            }
            let stop = block;
            while (stop + 1 <= lastBlock && !blocks.has(stop + 1)) {
                stop++;
            }
            const start = offset(block * BLOCK_LINES);
            const got = await readRange(start, offset(Math.min(roll.lineCount, (stop + 1) * BLOCK_LINES)) - 1,
                                        purpose);
            for (let b = block; b <= stop; b++) {
                const from = offset(b * BLOCK_LINES) - start;
                const to = offset(Math.min(roll.lineCount, (b + 1) * BLOCK_LINES)) - start;
                keep(b, got.slice(from, to));
            }
            block = stop + 1;
        }
    }

    function held(first, end) {
        for (let block = Math.floor(first / BLOCK_LINES); block * BLOCK_LINES < end; block++) {
            if (!blocks.has(block)) {
                return false;
            }
        }
        return true;
    }

    function keep(block, bytes) {
        blocks.set(block, bytes);
        keptBytes += bytes.length;
        for (const [old, held] of blocks) {
            if (keptBytes <= KEPT_BYTES) {
                break;
            }
            blocks.delete(old);
            keptBytes -= held.length;
        }
    }

    // Makes lines first to end - 1 the module's scan, from the kept blocks.
    function useLines(first, end) {
        const start = offset(first);
        const pointer = exports.roll_bytes(offset(end) - start);
        for (let block = Math.floor(first / BLOCK_LINES); block * BLOCK_LINES < end; block++) {
            const bytes = blocks.get(block);
            const blockStart = offset(block * BLOCK_LINES);
            const from = Math.max(start, blockStart);
            const to = Math.min(offset(end), blockStart + bytes.length);
            put(bytes.subarray(from - blockStart, to - blockStart), pointer + from - start);
        }
        exports.roll_use_window(first, end - first);
    }

    // Screen rows top to top + rows - 1 at zoom, width pixels wide, as RGBA bytes.
    async function screen(top, rows, width, zoom, purpose) {
        const first = top * zoom;
        const end = Math.min(roll.lineCount, (top + rows) * zoom);
        if (first >= end) {
            return picture(0, rows, width, zoom, 0); // all beyond the roll's end
        }
        if (purpose === "strip" && !held(first, end)) {
            // A strip row's few lines alone: whole blocks would cost far more than the row.
            const bytes = await readRange(offset(first), offset(end) - 1, purpose);
            put(bytes, exports.roll_bytes(bytes.length));
            exports.roll_use_window(first, end - first);
        } else {
            await linesAt(first, end, purpose);
            useLines(first, end);
        }
        return picture(0, rows, width, zoom, end - first);
    }

    function picture(top, rows, width, zoom, imageHeight) {
        const pointer = exports.roll_render(top, rows, width, zoom, imageHeight);
        if (pointer === 0) {
            throw new Refusal("There is not memory enough for the screen");
        }
        return new Uint8Array(exports.memory.buffer, pointer, width * rows * 4).slice();
    }

    // Draws the latest screen asked for; screens asked for meanwhile give way to the newest.
    async function drawNext() {
        if (busy) {
            return;
        }
        busy = true;
        while (nextDraw !== null && roll !== null) {
            const request = nextDraw;
            nextDraw = null;
            const started = performance.now();
            try {
                const before = fetched.screen;
                const pixels = await screen(request.top, request.rows, request.width, request.zoom, "screen");
                postMessage({...request, type: "screen", pixels, ms: performance.now() - started,
                             bytes: fetched.screen - before}, [pixels.buffer]);
                shownLines = [request.top * request.zoom, (request.top + request.rows) * request.zoom];
                stripFromLines(...shownLines);
            } catch (error) {
                if (!(error instanceof Superseded)) {
                    fail(error instanceof Refusal ? error.message : String(error));
                }
            }
        }
        busy = false;
        if (roll !== null && strip !== null && strip.next < strip.order.length) {
            setTimeout(refineStrip, 0);
        }
    }

    // The overview strip: one 4:1 row for each of its rows, coarse first and finer as lines come.
    function startStrip(height) {
        const rows = Math.ceil(roll.lineCount / STRIP_ZOOM);
        const order = [];
        const seen = new Set();
        for (let step = 1 << Math.ceil(Math.log2(Math.max(1, height))); step >= 1; step >>= 1) {
            for (let k = 0; k < height; k += step) {
                if (!seen.has(k)) {
                    seen.add(k);
                    order.push(k);
                }
            }
        }
        strip = {height, rows, order, next: 0, drawn: new Set()};
        if (shownLines !== null) {
            stripFromLines(...shownLines);
        }
        refineStrip();
    }

    // The strip rows whose lines the page holds for the screen, lines first to end - 1: drawn
    // from them now, and not fetched again.
    function stripFromLines(first, end) {
        if (strip === null) {
            return;
        }
        const width = Math.max(1, Math.floor(roll.lineLength / STRIP_ZOOM));
        const rowOf = (k) => Math.min(strip.rows - 1, Math.floor(k * strip.rows / strip.height));
        const done = [];
        for (let k = Math.ceil(Math.ceil(first / STRIP_ZOOM) * strip.height / strip.rows);
             k < strip.height && Math.min(roll.lineCount, (rowOf(k) + 1) * STRIP_ZOOM) <= end; k++) {
            const rowFirst = rowOf(k) * STRIP_ZOOM;
            if (!strip.drawn.has(k) && held(rowFirst, Math.min(roll.lineCount, rowFirst + STRIP_ZOOM))) {
                strip.drawn.add(k);
                done.push({k, pixels: stripRow(rowOf(k), width)});
            }
        }
        if (done.length > 0) {
            postMessage({type: "strip", width, rows: done}, done.map((row) => row.pixels.buffer));
        }
    }

    // One 4:1 row from lines the page holds.
    function stripRow(row, width) {
        const first = row * STRIP_ZOOM;
        const end = Math.min(roll.lineCount, first + STRIP_ZOOM);
        useLines(first, end);
        return picture(0, 1, width, STRIP_ZOOM, end - first);
    }

    async function refineStrip() {
        const current = strip;
        if (busy || roll === null || current === null) {
            return;
        }
        const width = Math.max(1, Math.floor(roll.lineLength / STRIP_ZOOM));
        const batch = roll.kind === "file" ? 64 : 8;
        const done = [];
        busy = true;
        try {
            for (let i = 0; i < batch && current.next < current.order.length && nextDraw === null; i++) {
                const k = current.order[current.next++];
                if (current.drawn.has(k)) {
                    continue;
                }
                current.drawn.add(k);
                const row = Math.min(current.rows - 1, Math.floor(k * current.rows / current.height));
                done.push({k, pixels: await screen(row, 1, width, STRIP_ZOOM, "strip")});
            }
        } catch (error) {
            current.next = current.order.length; // the screen's own request will say what is wrong
        }
        busy = false;
        if (strip === current && done.length > 0) {
            postMessage({type: "strip", width, rows: done}, done.map((row) => row.pixels.buffer));
        }
        if (nextDraw !== null) {
            drawNext();
        } else if (strip === current && current.next < current.order.length) {
            setTimeout(refineStrip, 0);
        }
    }

    // What the page asks; a fault of the page's own code is told as a message like any other.
    onmessage = (event) => answer(event).catch((error) => fail(`The page failed: ${error.stack || error}`));

    async function answer(event) {
        const message = event.data;
        if (message.type === "module") {
            exports = (await WebAssembly.instantiate(message.module, {})).exports;
            postMessage({type: "ready"});
        } else if (message.type === "file" || message.type === "url") {
            opening++;
            roll = null;
            strip = null;
            shownLines = null;
            nextDraw = null;
            fetched = {open: 0, screen: 0, strip: 0};
            if (message.type === "file") {
                await openFile(message.file);
            } else {
                await openUrl(message.url, message.indexUrl);
            }
        } else if (message.type === "draw" && roll !== null) {
            nextDraw = message;
            drawNext();
        } else if (message.type === "strip" && roll !== null) {
            startStrip(message.height);
        } else if (message.type === "fetched") {
            postMessage({type: "fetched", ...fetched});
        }
    }
}
