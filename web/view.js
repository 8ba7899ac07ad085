// The roll page: a local scan (picker or drop) or ?scan=URL, drawn by the viewer's own code in a
// worker. Positions are in source pixels as in the viewer: the column at the left edge and the
// line at the top edge; the screen shows from floor(position / zoom).
"use strict";

const ZOOM_MIN = 1;
const ZOOM_MAX = 4;
const ZOOM_INITIAL = 4;
const LINE_STEP = 10; // screen pixels, arrow keys
const PAGE_STEP = 100; // screen pixels, Page Up and Page Down
const STRIP_WIDTH = 64;

const rollCanvas = document.getElementById("roll");
const stripCanvas = document.getElementById("strip");
const statusText = document.getElementById("status");
const messageText = document.getElementById("message");
const page = {
    roll: null, // {name, lineLength, lineCount, layout}
    zoom: ZOOM_INITIAL,
    x: 0,
    y: 0,
    drawn: null, // the last screen's request, as drawn
    firstDrawnMs: null,
    strip: null, // {width, rows: grey rows by strip row, sampled}
    drag: null,
};
window.rollPage = page; // for tests and benchmarks: what is shown

const worker = new Worker(URL.createObjectURL(
    new Blob([`(${rollWorkerMain.toString()})();`], {type: "text/javascript"})));
const ready = WebAssembly.compile(Uint8Array.from(atob(ROLL_MODULE_BASE64), (c) => c.charCodeAt(0)))
    .then((module) => new Promise((done) => {
        worker.onmessage = (event) => event.data.type === "ready" && done();
        worker.postMessage({type: "module", module});
    }))
    .then(() => {
        worker.onmessage = (event) => answers[event.data.type](event.data);
    });
worker.onerror = (event) => say("", `The page failed: ${event.message}`);

const params = new URLSearchParams(location.search);

function say(status, message = "") {
    statusText.textContent = status;
    messageText.textContent = message;
    document.body.dataset.message = message;
}

function indexUrlOf(scanUrl) {
    const path = scanUrl.split(/[?#]/)[0];
    return /\.velm$/i.test(path) ? `${path}idx` : `${path}.velmidx`;
}

async function openFile(file) {
    await ready;
    forget();
    say(`Reading ${file.name}…`);
    worker.postMessage({type: "file", file});
}

async function openUrl(url) {
    await ready;
    forget();
    const indexUrl = params.get("index") || indexUrlOf(url);
    say(`Reading ${url}…`);
    worker.postMessage({type: "url", url: new URL(url, location.href).href,
                        indexUrl: new URL(indexUrl, location.href).href});
}

function forget() {
    page.roll = null;
    page.drawn = null;
    page.strip = null;
    delete document.body.dataset.drawn;
    delete document.body.dataset.message;
    fit();
    clear(rollCanvas);
    clear(stripCanvas);
}

function clear(canvas) {
    const context = canvas.getContext("2d");
    context.fillStyle = "#808080";
    context.fillRect(0, 0, canvas.width, canvas.height);
}

const answers = {
    progress({done, size}) {
        say(`Reading… ${Math.floor(100 * done / size)}%`);
    },
    error({message}) {
        forget();
        say("", message);
    },
    opened(roll) {
        page.roll = roll;
        document.title = `${roll.name}: ${roll.lineLength}x${roll.lineCount} ${roll.layout}`;
        say(document.title);
        page.zoom = clampZoom(Number(params.get("zoom")) || ZOOM_INITIAL);
        page.x = 0;
        page.y = Number(params.get("line")) || 0;
        clampPosition();
        draw();
        page.strip = {rows: new Array(stripCanvas.height).fill(null), width: 0};
        worker.postMessage({type: "strip", height: stripCanvas.height});
    },
    screen(screen) {
        if (page.roll === null) {
            return;
        }
        const image = new ImageData(new Uint8ClampedArray(screen.pixels.buffer), screen.width, screen.rows);
        rollCanvas.getContext("2d").putImageData(image, -screen.left, 0);
        page.drawn = screen;
        if (page.firstDrawnMs === null) {
            page.firstDrawnMs = performance.now();
        }
        document.body.dataset.drawn = `${screen.zoom},${screen.top},${screen.left}`;
        drawStrip();
    },
    strip({width, rows}) {
        if (page.strip === null) {
            return;
        }
        page.strip.width = width;
        for (const row of rows) {
            page.strip.rows[row.k] = shrinkRow(row.pixels, width, STRIP_WIDTH);
        }
        drawStrip();
    },
    fetched(counts) {
        page.fetched = counts;
    },
};

function clampZoom(zoom) {
    return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round(zoom)));
}

// The viewer's clamp: 0 to imageExtent - clientExtent * zoom (0 when the scan fits).
function clampPosition() {
    const roll = page.roll;
    const most = (extent, client) => Math.max(0, extent - client * page.zoom);
    page.x = Math.max(0, Math.min(page.x, most(roll.lineLength, rollCanvas.width)));
    page.y = Math.max(0, Math.min(page.y, most(roll.lineCount, rollCanvas.height)));
}

// Asks for the screen at the current position; the worker draws the newest asked for.
function draw() {
    if (page.roll === null) {
        return;
    }
    const zoom = page.zoom;
    const left = Math.floor(page.x / zoom);
    const top = Math.floor(page.y / zoom);
    const width = Math.max(Math.floor(page.roll.lineLength / zoom), left + rollCanvas.width);
    worker.postMessage({type: "draw", top, rows: rollCanvas.height, width, left, zoom});
}

function scrollBy(dx, dy) {
    if (page.roll === null) {
        return;
    }
    const before = [Math.floor(page.x / page.zoom), Math.floor(page.y / page.zoom)];
    page.x -= dx * page.zoom;
    page.y -= dy * page.zoom;
    clampPosition();
    if (Math.floor(page.x / page.zoom) !== before[0] || Math.floor(page.y / page.zoom) !== before[1]) {
        draw();
    }
}

// Keeps the scan's point under the anchor (client pixels) where it is, as the viewer does.
function changeZoom(step, anchorX, anchorY) {
    const zoom = page.zoom + step;
    if (page.roll === null || zoom < ZOOM_MIN || zoom > ZOOM_MAX) {
        return;
    }
    page.x += anchorX * page.zoom - anchorX * zoom;
    page.y += anchorY * page.zoom - anchorY * zoom;
    page.zoom = zoom;
    clampPosition();
    draw();
}

function goTo(line) {
    if (page.roll !== null) {
        page.y = line;
        clampPosition();
        draw();
    }
}

// A 4:1 row narrowed to the strip's width: the mean grey of the pixels under each column.
function shrinkRow(pixels, width, columns) {
    const greys = new Uint8Array(columns);
    for (let c = 0; c < columns; c++) {
        const from = Math.floor(c * width / columns);
        const to = Math.max(from + 1, Math.floor((c + 1) * width / columns));
        let sum = 0;
        for (let x = from; x < to; x++) {
            sum += pixels[4 * x];
        }
        greys[c] = Math.round(sum / (to - from));
    }
    return greys;
}

// Each strip row shows the nearest sampled row at or above it; the screen's place is framed.
function drawStrip() {
    if (page.strip === null) {
        return;
    }
    const height = stripCanvas.height;
    const image = new ImageData(STRIP_WIDTH, height);
    let shown = null;
    for (let k = 0; k < height; k++) {
        shown = page.strip.rows[k] || shown;
        for (let c = 0; c < STRIP_WIDTH; c++) {
            const grey = shown === null ? 96 : shown[c];
            image.data.set([grey, grey, grey, 255], 4 * (k * STRIP_WIDTH + c));
        }
    }
    const context = stripCanvas.getContext("2d");
    context.putImageData(image, 0, 0);
    const lines = page.roll.lineCount;
    const top = Math.floor(page.y / lines * height);
    const seen = Math.max(2, Math.round(rollCanvas.height * page.zoom / lines * height));
    context.strokeStyle = "#e03000";
    context.lineWidth = 2;
    context.strokeRect(1, top + 1, STRIP_WIDTH - 2, Math.min(seen, height - top) - 2);
}

function stripJump(event) {
    if (page.roll !== null) {
        const fraction = Math.max(0, Math.min(1, event.offsetY / stripCanvas.height));
        goTo(Math.floor(fraction * page.roll.lineCount - rollCanvas.height * page.zoom / 2));
    }
}

function fit() {
    const height = Math.max(1, window.innerHeight - 33);
    rollCanvas.width = Math.max(1, window.innerWidth - STRIP_WIDTH);
    rollCanvas.height = height;
    stripCanvas.width = STRIP_WIDTH;
    stripCanvas.height = height;
}

// The viewer's keys, by the key's code; the main keyboard's plus and minus are not bound.
const KEYS = {
    ArrowUp: () => scrollBy(0, LINE_STEP),
    ArrowDown: () => scrollBy(0, -LINE_STEP),
    ArrowLeft: () => scrollBy(LINE_STEP, 0),
    ArrowRight: () => scrollBy(-LINE_STEP, 0),
    PageUp: () => scrollBy(0, PAGE_STEP),
    PageDown: () => scrollBy(0, -PAGE_STEP),
    Home: () => goTo(0),
    End: () => goTo(page.roll.lineCount),
    NumpadAdd: () => changeZoom(-1, Math.floor(rollCanvas.width / 2), Math.floor(rollCanvas.height / 2)),
    NumpadSubtract: () => changeZoom(1, Math.floor(rollCanvas.width / 2), Math.floor(rollCanvas.height / 2)),
};

window.addEventListener("keydown", (event) => {
    const action = KEYS[event.code];
    if (action !== undefined && page.roll !== null && event.target.tagName !== "INPUT") {
        event.preventDefault();
        action();
    }
});

rollCanvas.addEventListener("wheel", (event) => {
    event.preventDefault();
    const turn = event.deltaMode === 0 ? event.deltaY : event.deltaY * 40;
    if (event.ctrlKey || (event.buttons & 4) !== 0) {
        changeZoom(turn <= 0 ? -1 : 1, event.offsetX, event.offsetY);
    } else {
        scrollBy(0, -Math.round(turn));
    }
}, {passive: false});

rollCanvas.addEventListener("pointerdown", (event) => {
    if (event.button === 0 || event.button === 1) {
        event.preventDefault();
        rollCanvas.setPointerCapture(event.pointerId);
        rollCanvas.style.cursor = "grabbing";
        page.drag = {x: event.clientX, y: event.clientY};
        rollCanvas.focus();
    }
});
rollCanvas.addEventListener("pointermove", (event) => {
    if (page.drag !== null) {
        const dx = event.clientX - page.drag.x;
        const dy = event.clientY - page.drag.y;
        page.drag = {x: event.clientX, y: event.clientY};
        scrollBy(dx, dy);
    }
});
rollCanvas.addEventListener("pointerup", () => {
    page.drag = null;
    rollCanvas.style.cursor = "default";
});

let stripDragging = false;
stripCanvas.addEventListener("pointerdown", (event) => {
    stripDragging = true;
    stripCanvas.setPointerCapture(event.pointerId);
    stripJump(event);
});
stripCanvas.addEventListener("pointermove", (event) => stripDragging && stripJump(event));
stripCanvas.addEventListener("pointerup", () => { stripDragging = false; });

document.getElementById("file").addEventListener("change", (event) => {
    if (event.target.files.length > 0) {
        openFile(event.target.files[0]);
    }
});
document.addEventListener("dragover", (event) => {
    event.preventDefault();
    document.body.classList.add("dragover");
});
document.addEventListener("dragleave", () => document.body.classList.remove("dragover"));
document.addEventListener("drop", (event) => {
    event.preventDefault();
    document.body.classList.remove("dragover");
    if (event.dataTransfer.files.length > 0) {
        openFile(event.dataTransfer.files[0]);
    }
});
window.addEventListener("resize", () => {
    fit();
    if (page.roll !== null) {
        clampPosition();
        draw();
        page.strip = {rows: new Array(stripCanvas.height).fill(null), width: 0};
        worker.postMessage({type: "strip", height: stripCanvas.height});
    }
});

fit();
clear(rollCanvas);
if (params.has("scan")) {
    openUrl(params.get("scan"));
}
document.body.dataset.ready = "yes"; // the picker and the drop are listened to from here on
