// The sample community: a local server that stands in for the community's servers, for
// scripts/run, the end-to-end test and the screen gallery. On one port it serves
//   /index.php?s=API/<Module>/<action>&...   the HTTP JSON API (community/api.js)
//   /media/..., /upload/..., /photo/...      the media host (mediaBaseURL is the origin)
//   /chat/...                                chat files of offline messages (chatMediaBaseURL)
//   /page/...                                the web pages that ads and shares link to
//   /socket.io/...                           the message server, Socket.IO 0.9 (community/chat.js)
//
//   node community.js [--port N] [--host H] [--data DIR] [--media DIR | --no-media]
//                     [--rewrite RULES]
//   node community.js --make-media DIR      makes the media into DIR and exits
//
// It prints "listening <port>" once it accepts connections (port 0 picks a free one), then
// one JSON line for each request and chat event. State lives in memory for the run; files
// that the run receives go to --data (a temporary folder removed at exit when not given).
// The media are made once with ffmpeg into --media (default: a folder beside the data).
// --rewrite changes the API's answers by rule (long lists, long texts, wrong types, stalls,
// answers past the cap, lengths that lie, compressed or trickling bodies, many partners,
// offline files that stall, redirects to another host, a chat that floods and never reads;
// community/rewrite.js), to try the client against a hostile server; /rewrite/release ends
// the answers that its hold rule holds back.
'use strict';

const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { Community } = require('./community/api');
const { attachChat } = require('./community/chat');
const { readRequest } = require('./community/forms');
const { ensureMedia } = require('./community/media');
const {
  Rewriter, serveStalledFile, serveSlowFace, serveBigPicture, serveDrippedPicture, redirectElsewhere, floodWebSockets,
  trackConnections,
} = require('./community/rewrite');

const options = { port: 0, host: '127.0.0.1', data: null, media: null, noMedia: false, rewrite: null };
for (let i = 2; i < process.argv.length; i++) {
  const arg = process.argv[i];
  if (arg === '--port') options.port = Number(process.argv[++i]);
  else if (arg === '--host') options.host = process.argv[++i];
  else if (arg === '--data') options.data = process.argv[++i];
  else if (arg === '--media') options.media = process.argv[++i];
  else if (arg === '--no-media') options.noMedia = true;
  else if (arg === '--rewrite') options.rewrite = process.argv[++i];
  else if (arg === '--make-media') options.makeMedia = process.argv[++i];
  else {
    process.stderr.write('community: unknown argument ' + arg + '\n');
    process.exit(2);
  }
}

let temporary = null;
if (!options.data) {
  temporary = fs.mkdtempSync(path.join(os.tmpdir(), 'zun-community-'));
  options.data = temporary;
}
const cleanUp = () => {
  if (temporary) fs.rmSync(temporary, { recursive: true, force: true });
  temporary = null;
};
process.on('exit', cleanUp);
process.on('SIGTERM', () => process.exit(0));
process.on('SIGINT', () => process.exit(0));

function log(event, detail) {
  process.stdout.write(JSON.stringify(Object.assign({ event }, detail)) + '\n');
}

const community = new Community(options.data, log);
let rewriter = null;
try {
  if (options.rewrite) rewriter = new Rewriter(options.rewrite, (note) => log('rewrite', { note }));
} catch (error) {
  process.stderr.write('community: ' + error.message + '\n');
  process.exit(2);
}
if (options.makeMedia) process.exit(ensureMedia(options.makeMedia, community.data) ? 0 : 1);
const mediaFolder = options.media || path.join(options.data, 'media');
if (!options.noMedia) ensureMedia(mediaFolder, community.data);

const TYPES = {
  '.mp4': 'video/mp4', '.mov': 'video/quicktime', '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg', '.png': 'image/png',
  '.amr': 'audio/amr', '.wav': 'audio/wav', '.html': 'text/html; charset=utf-8',
};

// A file below root named by the rest of the address; none for anything that would leave it.
function fileBelow(root, rest) {
  let relative;
  try { relative = decodeURIComponent(rest); } catch (e) { return null; }
  if (relative.includes('\0')) return null;
  const full = path.resolve(root, '.' + path.posix.normalize('/' + relative));
  if (!full.startsWith(path.resolve(root) + path.sep)) return null;
  return fs.existsSync(full) && fs.statSync(full).isFile() ? full : null;
}

function sendFile(req, res, file) {
  const size = fs.statSync(file).size;
  const headers = { 'Content-Type': TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream', 'Accept-Ranges': 'bytes' };
  const range = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range || '');
  if (range && (range[1] || range[2])) {
    let start = range[1] ? Number(range[1]) : Math.max(0, size - Number(range[2]));
    let end = range[1] && range[2] ? Math.min(Number(range[2]), size - 1) : size - 1;
    if (start > end || start >= size) {
      res.writeHead(416, { 'Content-Range': 'bytes */' + size });
      res.end();
      return;
    }
    res.writeHead(206, Object.assign(headers, { 'Content-Range': `bytes ${start}-${end}/${size}`, 'Content-Length': end - start + 1 }));
    fs.createReadStream(file, { start, end }).pipe(res);
    return;
  }
  res.writeHead(200, Object.assign(headers, { 'Content-Length': size }));
  if (req.method === 'HEAD') res.end();
  else fs.createReadStream(file).pipe(res);
}

function page(res, pathname) {
  const body = '<!doctype html><html><head><meta charset="utf-8"><title>祖诺</title></head><body>'
    + '<h1>祖诺社区</h1><p>这是示例社区的网页：' + pathname.replace(/[<>&"]/g, '') + '</p>'
    + '<p><a href="com.zunogame://start_record">开始录制</a></p></body></html>';
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
  res.end(body);
}

const FOLDERS = { '/media/': () => mediaFolder, '/upload/': () => path.join(options.data, 'upload'),
  '/photo/': () => path.join(options.data, 'photo'), '/chat/': () => path.join(options.data, 'chat') };

async function serve(req, res) {
  let request;
  try {
    request = await readRequest(req);
  } catch (error) {
    res.writeHead(400);
    res.end();
    return;
  }
  if (rewriter && request.action && rewriter.redirects(request.action)) {
    log('request', { action: request.action, method: req.method, code: 307 });
    redirectElsewhere(req, res);
    return;
  }
  if (rewriter && rewriter.rules.partners && serveSlowFace(request.path, res)) return;
  if (rewriter && (rewriter.rules.pictures || rewriter.rules.pictureFile) && serveBigPicture(request.path, res, rewriter.rules))
    return;
  if (rewriter && rewriter.rules.drip && serveDrippedPicture(request.path, res, rewriter.rules.drip, log)) return;
  if (rewriter && rewriter.rules.stallFiles && serveStalledFile(request.path, res)) {
    log('stalled', { path: request.path });
    return;
  }
  if (request.path === '/rewrite/release') {
    const released = rewriter ? rewriter.release() : 0;
    log('released', { answers: released });
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify({ code: 1, released }));
    return;
  }
  if (request.path === '/index.php' && request.action) {
    let answer = community.handle(request.action, request.params, request.files);
    if (rewriter && answer) {
      answer = rewriter.answer(request.action, answer);
      const wait = rewriter.stallMs(request.action);
      if (wait > 0) {
        // The request has been taken (the offline messages are handed over with it); a
        // test may quit the client while the answer waits.
        rewriter.note('stalling ' + request.action);
        await new Promise((resolve) => setTimeout(resolve, wait));
      }
    }
    log('request', { action: request.action, method: req.method, code: answer ? answer.code : 404 });
    if (!answer) {
      res.writeHead(404, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ code: 0, message: 'unknown action' }));
      return;
    }
    if (rewriter) rewriter.send(request.action, res, JSON.stringify(answer));
    else {
      res.writeHead(200, { 'Content-Type': 'application/json; charset=utf-8' });
      res.end(JSON.stringify(answer));
    }
    return;
  }
  for (const [prefix, folder] of Object.entries(FOLDERS)) {
    if (request.path.startsWith(prefix)) {
      const file = fileBelow(folder(), request.path.slice(prefix.length));
      if (file) sendFile(req, res, file);
      else {
        res.writeHead(404);
        res.end();
      }
      return;
    }
  }
  if (request.path.startsWith('/page/') || request.path === '/') {
    page(res, request.path);
    return;
  }
  res.writeHead(404);
  res.end();
}

const server = http.createServer((req, res) => {
  serve(req, res).catch((error) => {
    process.stderr.write('community: ' + (error && error.stack || error) + '\n');
    if (!res.headersSent) res.writeHead(500);
    res.end();
  });
});
// A client that goes away abruptly resets its connection; that must not end the server.
server.on('connection', (socket) => socket.on('error', () => {}));
process.on('uncaughtException', (error) => {
  if (error && (error.code === 'ECONNRESET' || error.code === 'EPIPE')) return;
  throw error;
});
attachChat(server, community, log);
if (rewriter && rewriter.rules.flood) floodWebSockets(server, log);
if (rewriter && rewriter.rules.partners) trackConnections(server, log);

server.listen(options.port, options.host, () => {
  const port = server.address().port;
  community.baseURL = 'http://' + options.host + ':' + port;
  process.stdout.write('listening ' + port + '\n');
});
