// Answers rewritten by rule, to try the client against a hostile or broken server. The rules
// come from the command line as one comma-separated list:
//   lists=N      every list of an answer's body (the body itself, or the lists directly in
//                it) grows to N items by repeating its items; an empty list stays empty
//   strings=N    every text of the body that is not a number or an address grows to N
//                characters, by repeating it
//   mixed        with strings, every text grown begins with Latin letters that reach above
//                and below the line and an emoji ("Ágypsy😀"), before it is repeated
//   counts=N     every count of the body (a number, or a text of digits, whose key names a
//                count: fans_count, player_nums, flower, good_count, view_count, like,
//                pop, downloadcount, ...) becomes N nines, as a popular account's counts read
//   types        every field of the body's items and objects takes a value of the wrong
//                type (texts become numbers, numbers texts, objects lists, lists objects,
//                and true and false null); code, message and the body's own shape are kept
//   stall=S      every answer waits S seconds before it is sent; the note "stalling <action>"
//                is logged as the wait begins
//   only=A|B     the rules apply only to these actions ("Video/getHotVideoAPI"); all when absent
//   skip=A|B     the rules apply to every action but these
//   big=BYTES    the answer is made at least BYTES long by a text field "padding" beside
//                code and body, on purpose past the cap when BYTES is
//   send=HOW     how the answer goes out, as a proxy might send it:
//                  chunked        in 64 KiB chunks, without a Content-Length
//                  gzip, deflate  compressed (Content-Encoding), in chunks
//                  short          a Content-Length of half the body, the whole body sent
//                  long           a Content-Length of twice the body, then the connection closed
//                  cut            the right Content-Length, the connection closed halfway
//   trickle=MS   the answer goes out in 64 KiB pieces MS milliseconds apart
// and, for a hostile network around the sign-in and the chat (hostileRules below):
//   partners=N   the login answer lists N conversation partners, each with a head picture
//                on this host, which is answered (404) only after two seconds, and one
//                offline text
//   stallfiles=N the login answer carries N offline pictures whose downloads never end
//   redirect     the answers are redirects (307) to the same address on another host name
//   flood        the message server's WebSocket floods heartbeats and never reads
//   uid=JSON     the body's "uid" (the login's user id) becomes this JSON value: true, "0",
//                "../../x"; with only=Login/loginAPI for the sign-in alone
//   hold         the answer goes out, in chunks, but for its last byte; once that is on its
//                way the note "held <action>" is logged, and a blank is dripped every quarter
//                of a second until /rewrite/release is asked for, which sends the last byte;
//                with only=Login/loginAPI a quit can come while the sign-in's answer arrives
//   pictures=N   every picture address outside the chat (thumbnails, heads, icons, banners,
//                photos: a path ending in .png, .jpg or .jpeg) is answered with one PNG of
//                N x N pixels, and every picture address in an answer is made distinct
//                ("?copy=K"), as a careless proxy in front of the media host would
//   drip=MS      every picture address outside the chat is answered one byte every MS
//                milliseconds (a picture of 64 KiB that takes minutes to arrive), and
//                "dripping <path>" is logged as each begins
//   picturefile=PATH  the same, with the bytes of this file (a PNG or a JPEG, by its first
//                bytes) for every picture: a progressive JPEG or an interlaced PNG, say
// Without big, an answer is kept under the client's 4 MiB cap: when full copies would pass
// it, the repeated items lose their long texts (addresses mostly); when those would still
// pass it, lean copies (see lean) are used; a list that still does not fit is cut short,
// which the caller's log says.
'use strict';

const zlib = require('zlib');

const CAP = 4 * 1024 * 1024 - 4096;

function parseRules(text) {
  const rules = { lists: 0, strings: 0, types: false, stall: 0, only: null, skip: new Set(), big: 0, send: null,
    trickle: 0 };
  for (const part of String(text || '').split(',').filter(Boolean)) {
    const [name, value] = part.split('=');
    if (name === 'lists') rules.lists = Math.max(0, Number(value) || 0);
    else if (name === 'strings') rules.strings = Math.max(0, Number(value) || 0);
    else if (name === 'counts') rules.counts = Math.min(9, Math.max(0, Number(value) || 0));
    else if (name === 'mixed') rules.mixed = true;
    else if (name === 'types') rules.types = true;
    else if (name === 'stall') rules.stall = Math.max(0, Number(value) || 0);
    else if (name === 'only') rules.only = new Set(String(value || '').split('|').filter(Boolean));
    else if (name === 'skip') rules.skip = new Set(String(value || '').split('|').filter(Boolean));
    else if (name === 'big') rules.big = Math.max(0, Number(value) || 0);
    else if (name === 'send' && SENDS.includes(value)) rules.send = value;
    else if (name === 'trickle') rules.trickle = Math.max(0, Number(value) || 0);
    else if (!parseHostileRule(rules, name, value)) throw new Error('unknown rewrite rule ' + part);
  }
  return rules;
}

const SENDS = ['chunked', 'gzip', 'deflate', 'short', 'long', 'cut'];
const PIECE = 64 * 1024;

const COUNT_KEY = /(_count|_num|_nums|count|^flower|^like|^pop)$/;

function manyDigits(value, digits) {
  if (Array.isArray(value)) return value.map((x) => manyDigits(x, digits));
  if (!value || typeof value !== 'object') return value;
  const out = {};
  for (const [key, x] of Object.entries(value)) {
    const counts = COUNT_KEY.test(key) && (typeof x === 'number' || (typeof x === 'string' && /^\d+$/.test(x)));
    const nines = Number('9'.repeat(digits));
    out[key] = counts ? (typeof x === 'number' ? nines : String(nines)) : manyDigits(x, digits);
  }
  return out;
}

const isAddress = (text) => /^[a-z]+:\/\//i.test(text) || text.startsWith('/');
const isNumber = (text) => /^-?\d+(\.\d+)?$/.test(text);

// Counts and cuts by characters, not UTF-16 units, so that no emoji is cut in half (a lone
// surrogate is no text a server sends).
function stretch(text, length) {
  const characters = Array.from(text || '');
  if (!text || characters.length >= length || isAddress(text) || isNumber(text)) return text;
  return Array.from(text.repeat(Math.ceil(length / characters.length))).slice(0, length).join('');
}

// With mixed, every stretched text begins with Latin letters that reach above and below the
// line and an emoji, which the colour font draws taller than an ideograph.
const MIXED = 'Ágypsy😀';

function stretchAll(value, length, mixed) {
  if (typeof value === 'string') {
    const plain = !value || isAddress(value) || isNumber(value);
    return stretch(mixed && !plain ? MIXED + value : value, length);
  }
  if (Array.isArray(value)) return value.map((x) => stretchAll(x, length, mixed));
  if (value && typeof value === 'object') {
    const out = {};
    for (const [key, x] of Object.entries(value)) out[key] = stretchAll(x, length, mixed);
    return out;
  }
  return value;
}

function wrongType(value) {
  if (typeof value === 'string') return isNumber(value) ? { value } : 7;
  if (typeof value === 'number') return '不是数字';
  if (typeof value === 'boolean') return null;
  if (Array.isArray(value)) return {};
  if (value && typeof value === 'object') return [];
  return 'null';
}

// The fields of each object inside the body take wrong types; lists stay lists so that
// their items are still read one by one.
function wrongTypes(value) {
  if (Array.isArray(value)) return value.map(wrongTypes);
  if (value && typeof value === 'object') {
    const out = {};
    for (const [key, x] of Object.entries(value)) out[key] = wrongType(x);
    return out;
  }
  return value;
}

// Copies of items without their texts longer than 40 characters (addresses mostly).
function slim(item) {
  if (!item || typeof item !== 'object' || Array.isArray(item)) return item;
  const out = {};
  for (const [key, x] of Object.entries(item)) if (!(typeof x === 'string' && x.length > 40)) out[key] = x;
  return out;
}

// Leaner copies than slim ones, so that a list of long items still reaches 10,000 under the
// cap: down to every depth they lose their addresses and long texts, and each list inside
// them keeps only its first item.
function lean(value) {
  if (Array.isArray(value)) return value.length > 0 ? [lean(value[0])] : [];
  if (!value || typeof value !== 'object') return value;
  const out = {};
  for (const [key, x] of Object.entries(value)) {
    if (typeof x === 'string' && (x.length > 40 || isAddress(x))) continue;
    out[key] = lean(x);
  }
  return out;
}

function sizeOf(value) {
  return Buffer.byteLength(JSON.stringify(value));
}

// Grows the lists and keeps the answer under the cap, each list within an equal share of
// it: repeated items are measured once, slimmer copies are tried first, then the list is
// cut short. Items are repeated by reference, so nothing is built beyond what is sent.
function growWithin(answer, slots, count, note) {
  const empty = slots.map((slot) => slot.get());
  slots.forEach((slot) => slot.set([]));
  const share = Math.floor((CAP - sizeOf(answer)) / Math.max(1, slots.length));
  const sizes = new Map();
  const copies = { slim: new Map(), lean: new Map() };
  const measure = (item) => {
    if (!sizes.has(item)) sizes.set(item, sizeOf(item) + 1);
    return sizes.get(item);
  };
  const copy = (kind, item) => {
    const made = copies[kind];
    if (!made.has(item)) made.set(item, kind === 'slim' ? slim(item) : lean(item));
    return made.get(item);
  };
  slots.forEach((slot, n) => {
    const list = empty[n];
    const total = Math.max(count, list.length);
    // When full copies would not fit, every copy is a slim one, or a lean one when slim
    // ones would not fit either, so that the list still reaches its length.
    const fits = (form) => {
      const originals = list.reduce((sum, item) => sum + measure(item), 0);
      const repeated = list.reduce((sum, item) => sum + measure(form ? copy(form, item) : item), 0);
      return originals + (repeated / list.length) * (total - list.length) <= share;
    };
    const form = list.length === 0 || fits(null) ? null : fits('slim') ? 'slim' : 'lean';
    const out = [];
    let used = 0;
    for (let i = 0; i < total && list.length > 0; i++) {
      let item = list[i % list.length];
      if (form && i >= list.length) item = copy(form, item);
      if (used + measure(item) > share) {
        note('rewrite: a list was cut to ' + out.length + ' items to stay under the cap');
        break;
      }
      used += measure(item);
      out.push(item);
    }
    slot.set(out);
  });
  return answer;
}

// The answer padded to at least `bytes` bytes.
function padded(answer, bytes) {
  const missing = bytes - sizeOf(answer) - '"padding":"",'.length;
  return missing > 0 ? Object.assign({ padding: 'p'.repeat(missing) }, answer) : answer;
}

// ---- a hostile network around the sign-in and the chat ----

function parseHostileRule(rules, name, value) {
  if (name === 'partners') rules.partners = Math.max(0, Number(value) || 0);
  else if (name === 'stallfiles') rules.stallFiles = Math.max(0, Number(value) || 0);
  else if (name === 'redirect') rules.redirect = true;
  else if (name === 'flood') rules.flood = true;
  else if (name === 'uid') rules.uid = JSON.parse(value);
  else if (name === 'hold') rules.hold = true;
  else if (name === 'pictures') rules.pictures = Math.max(0, Math.min(16384, Number(value) || 0));
  else if (name === 'drip') rules.drip = Math.max(1, Number(value) || 20);
  else if (name === 'picturefile') rules.pictureFile = String(value || '');
  else return false;
  return true;
}

// The offline pictures whose downloads never end are served below this path.
const STALL_PREFIX = '/stall/';

// The login body with many partners and offline pictures that stall, as the rules ask.
function hostileLoginBody(body, rules) {
  if (!body || typeof body !== 'object' || Array.isArray(body)) return body;
  if (!rules.partners && !rules.stallFiles) return body;
  const out = Object.assign({}, body);
  const partners = Array.isArray(out.message) ? out.message.slice() : [];
  const time = Math.floor(Date.now() / 1000) - 3600;
  for (let i = 0; i < rules.partners; i++) {
    const uid = String(200000 + i);
    partners.push({
      uid, nickname: '网友' + i, userface: '/photo/face-' + uid + '.png', unReadMsgCount: 1, time: String(time + i),
      msg: [{ uid, message: '你好 ' + i, path: '', type: 'text', time: String(time + i), messagefrom: 0, status: 0,
        isRead: 1 }],
    });
  }
  if (rules.stallFiles > 0) {
    const uid = '199999';
    const msg = [];
    for (let i = 0; i < rules.stallFiles; i++)
      msg.push({ uid, message: '', path: '', type: 'image', time: String(time - 100 + i), messagefrom: 0, status: 0,
        width: 100, height: 100, url: STALL_PREFIX + uid + '_' + i + '.png', ext: '.png', isRead: 1 });
    msg.push({ uid, message: '图片之后的一句话', path: '', type: 'text', time: String(time), messagefrom: 0, status: 0,
      isRead: 1 });
    partners.push({ uid, nickname: '慢网友', userface: '', unReadMsgCount: msg.length, time: String(time), msg });
  }
  out.message = partners;
  return out;
}

// Answers a head picture of the many partners after two seconds, so that the requests of
// a list scrolled past them overlap. True when the request was one.
function serveSlowFace(pathname, res) {
  if (!pathname.startsWith('/photo/face-')) return false;
  setTimeout(() => {
    res.writeHead(404);
    res.end();
  }, 2000);
  return true;
}

// Answers a download below STALL_PREFIX with a picture's first bytes, then nothing: the
// connection stays open until the client gives up. True when the request was one.
function serveStalledFile(pathname, res) {
  if (!pathname.startsWith(STALL_PREFIX)) return false;
  res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': 100000 });
  res.write(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  return true;
}

// Answers a request with a redirect to the same address on another host name of this
// server ("localhost" for "127.0.0.1"), which a client must not follow with its form.
function redirectElsewhere(req, res) {
  const port = req.socket.localPort;
  res.writeHead(307, { Location: 'http://localhost:' + port + req.url, 'Content-Type': 'text/plain' });
  res.end('moved');
}

const PICTURE_PATH = /\.(png|jpe?g)$/i;

// A PNG of side x side pixels in four coloured quarters, made once: its rows repeat, so the
// "up" filter leaves almost nothing to compress.
let bigPicture = null;
function bigPng(side) {
  if (bigPicture && bigPicture.side === side) return bigPicture.bytes;
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'ascii');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rowBytes = 1 + side * 3;
  const raw = Buffer.alloc(rowBytes * side);
  const half = Math.floor(side / 2);
  const colours = [[255, 0, 0], [0, 255, 0], [0, 0, 255], [255, 255, 255]];
  for (const y of [0, half]) {
    const row = raw.subarray(y * rowBytes, (y + 1) * rowBytes);
    for (let x = 0; x < side; x++) row.set(colours[(y >= half ? 2 : 0) + (x >= half ? 1 : 0)], 1 + x * 3);
  }
  // Every other row repeats the one above: filter 2 ("up") and zeros.
  for (let y = 0; y < side; y++) if (y !== 0 && y !== half) raw[y * rowBytes] = 2;
  const bytes = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
  bigPicture = { side, bytes };
  return bytes;
}

// The bytes of the picture file the rules name, read once.
let pictureFile = null;
function pictureFileBytes(name) {
  if (!pictureFile || pictureFile.name !== name) pictureFile = { name, bytes: require('fs').readFileSync(name) };
  return pictureFile.bytes;
}

// Answers a picture address outside the chat with the big PNG, or the rules' picture file.
// True when the request was one.
function serveBigPicture(pathname, res, rules) {
  if (!PICTURE_PATH.test(pathname) || pathname.startsWith('/chat/')) return false;
  const bytes = rules.pictureFile ? pictureFileBytes(rules.pictureFile) : bigPng(rules.pictures);
  const type = bytes[0] === 0xff && bytes[1] === 0xd8 ? 'image/jpeg' : 'image/png';
  res.writeHead(200, { 'Content-Type': type, 'Content-Length': bytes.length });
  res.end(bytes);
  return true;
}

// A picture outside the chat answered one byte at a time, for as long as the client reads.
function serveDrippedPicture(pathname, res, ms, log) {
  if (!PICTURE_PATH.test(pathname) || pathname.startsWith('/chat/')) return false;
  const bytes = bigPng(256);
  res.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': bytes.length });
  log('dripping', { path: pathname });
  let sent = 0;
  const timer = setInterval(() => {
    if (sent >= bytes.length) {
      clearInterval(timer);
      res.end();
      return;
    }
    res.write(bytes.subarray(sent, sent + 1));
    sent += 1;
  }, ms);
  res.on('close', () => clearInterval(timer));
  return true;
}

// Every picture address of the body made distinct by a query of its own.
function distinctPictures(body) {
  let copy = 0;
  const walk = (value) => {
    if (typeof value === 'string') {
      const bare = value.split('?')[0];
      return PICTURE_PATH.test(bare) && !bare.includes('/chat/') ? bare + '?copy=' + (++copy) : value;
    }
    if (Array.isArray(value)) return value.map(walk);
    if (value && typeof value === 'object') {
      const out = {};
      for (const [key, x] of Object.entries(value)) out[key] = walk(x);
      return out;
    }
    return value;
  };
  return walk(body);
}

// Logs each new highest number of connections open at once ("peak"), to show how many a
// client opens to one server.
function trackConnections(server, log) {
  let open = 0;
  let peak = 0;
  server.on('connection', (socket) => {
    open += 1;
    if (open > peak) {
      peak = open;
      log('peak', { connections: peak });
    }
    socket.on('close', () => { open -= 1; });
  });
}

// Takes the message server's WebSocket upgrades over: each is accepted, gets the connect
// packet, then heartbeats without end while nothing it is sent is read. The handshake
// over polling stays the real server's.
function floodWebSockets(server, log) {
  const crypto = require('crypto');
  server.removeAllListeners('upgrade');
  server.on('upgrade', (req, socket) => {
    const key = req.headers['sec-websocket-key'];
    if (!key) {
      socket.destroy();
      return;
    }
    const accept = crypto.createHash('sha1').update(key + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
    socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
      + 'Sec-WebSocket-Accept: ' + accept + '\r\n\r\n');
    log('flood', { url: req.url });
    socket.pause();
    socket.on('error', () => {});
    // A text frame (shorter than 64 KiB); a 0.9 frame may carry many packets, each framed
    // as U+FFFD, its length, U+FFFD, so that a client reads a thousand heartbeats at once.
    const frame = (text) => {
      const payload = Buffer.from(text);
      const head = payload.length < 126 ? Buffer.from([0x81, payload.length])
        : Buffer.from([0x81, 126, payload.length >> 8, payload.length & 0xff]);
      return Buffer.concat([head, payload]);
    };
    socket.write(frame('1::'));
    const beats = Buffer.concat(Array.from({ length: 64 }, () => frame('\ufffd3\ufffd2::'.repeat(1000))));
    const pump = () => {
      while (!socket.destroyed && socket.writableLength < (1 << 20)) socket.write(beats);
      if (!socket.destroyed) setTimeout(pump, 5);
    };
    socket.on('close', () => log('flood-end', { url: req.url, sent: socket.bytesWritten }));
    pump();
  });
}

function rewriteAnswer(answer, rules, note) {
  let body = answer.body;
  if (rules.strings > 0) body = stretchAll(body, rules.strings, rules.mixed);
  if (rules.counts > 0) body = manyDigits(body, rules.counts);
  if (rules.types) body = wrongTypes(body);
  const out = Object.assign({}, answer, { body: hostileLoginBody(body, rules) });
  if ('uid' in rules && out.body && typeof out.body === 'object' && !Array.isArray(out.body) && 'uid' in out.body)
    out.body = Object.assign({}, out.body, { uid: rules.uid });
  if (rules.big > 0) return padded(out, rules.big);
  const pictures = rules.pictures || rules.pictureFile;
  if (rules.lists <= 0) return pictures ? Object.assign(out, { body: distinctPictures(out.body) }) : out;
  const slots = [];
  if (Array.isArray(out.body)) {
    slots.push({ get: () => out.body, set: (x) => { out.body = x; } });
  } else if (out.body && typeof out.body === 'object') {
    out.body = Object.assign({}, out.body);
    for (const key of Object.keys(out.body)) {
      if (Array.isArray(out.body[key])) slots.push({ get: () => out.body[key], set: (x) => { out.body[key] = x; } });
    }
  }
  const grown = growWithin(out, slots, rules.lists, note);
  return pictures ? Object.assign(grown, { body: distinctPictures(grown.body) }) : grown;
}

class Rewriter {
  constructor(text, note) {
    this.rules = parseRules(text);
    this.note = note || (() => {});
    // The ends of the answers held back (hold), each sending its last byte.
    this.held = [];
  }
  // Lets every held answer end; how many there were.
  release() {
    const ends = this.held;
    this.held = [];
    ends.forEach((end) => end());
    return ends.length;
  }
  applies(action) {
    return (!this.rules.only || this.rules.only.has(action)) && !this.rules.skip.has(action);
  }
  // The answer as the rules make it.
  answer(action, answer) {
    if (!answer || !this.applies(action) || !('body' in answer)) return answer;
    return rewriteAnswer(answer, this.rules, this.note);
  }
  // Whether the answer is a redirect to another host (redirectElsewhere).
  redirects(action) {
    return this.rules.redirect && this.applies(action);
  }
  // Milliseconds to wait before the answer is sent.
  stallMs(action) {
    return this.applies(action) ? this.rules.stall * 1000 : 0;
  }
  // Sends the answer's text as the rules say: at once with its length when no rule of
  // sending applies.
  send(action, res, text) {
    const how = this.applies(action) ? this.rules.send : null;
    const pause = this.applies(action) ? this.rules.trickle : 0;
    let bytes = Buffer.from(text);
    const type = 'application/json; charset=utf-8';
    if (how === 'short' || how === 'long' || how === 'cut') {
      // A length that lies can only be written past node's own checks, on the socket.
      const length = how === 'short' ? Math.floor(bytes.length / 2) : how === 'long' ? bytes.length * 2 : bytes.length;
      if (how === 'cut') bytes = bytes.subarray(0, Math.floor(bytes.length / 2));
      const socket = res.socket;
      socket.write('HTTP/1.1 200 OK\r\nContent-Type: ' + type + '\r\nContent-Length: ' + length
        + '\r\nConnection: close\r\n\r\n');
      writePieces(socket, bytes, pause, () => socket.destroySoon());
      return;
    }
    if (this.rules.hold && this.applies(action)) {
      this.hold(action, res, bytes, type);
      return;
    }
    if (!how && !pause) {
      res.writeHead(200, { 'Content-Type': type });
      res.end(bytes);
      return;
    }
    const headers = { 'Content-Type': type };
    if (how === 'gzip' || how === 'deflate') {
      bytes = how === 'gzip' ? zlib.gzipSync(bytes) : zlib.deflateSync(bytes);
      headers['Content-Encoding'] = how;
    }
    // Written piece by piece without a length, node sends the answer in chunks.
    res.writeHead(200, headers);
    writePieces(res, bytes, pause, () => res.end());
  }
}

// The answer's last byte (its closing bracket) is held back, blanks dripping before it so
// that the connection is never silent, until release() (see the hold rule).
Rewriter.prototype.hold = function hold(action, res, bytes, type) {
  res.writeHead(200, { 'Content-Type': type });
  const last = bytes.subarray(bytes.length - 1);
  writePieces(res, bytes.subarray(0, bytes.length - 1), 0, () => {
    let drip = null;
    let released = false;
    this.held.push(() => {
      released = true;
      clearInterval(drip);
      if (!res.destroyed) res.end(last);
    });
    // The callback runs once everything before it has been handed to the system.
    res.write(' ', () => {
      if (released) return;
      this.note('held ' + action);
      drip = setInterval(() => { if (!res.destroyed) res.write(' '); }, 250);
    });
  });
};

// Writes the bytes in pieces, `pause` milliseconds apart, and ends with `done`; stops when
// the other side went away.
function writePieces(stream, bytes, pause, done) {
  let offset = 0;
  const next = () => {
    if (stream.destroyed) return;
    if (offset >= bytes.length) {
      done();
      return;
    }
    stream.write(bytes.subarray(offset, offset + PIECE));
    offset += PIECE;
    if (pause > 0) setTimeout(next, pause);
    else setImmediate(next);
  };
  next();
}

module.exports = {
  Rewriter, parseRules, serveStalledFile, serveSlowFace, serveBigPicture, serveDrippedPicture, redirectElsewhere,
  floodWebSockets,
  trackConnections,
};
