// A message server for the real-time channel tests: a real socket.io server (0.9 or 1.x)
// on 127.0.0.1 that answers the channel's events the way the tests need.
//
//   node server.js --version 0.9|1.x [--port N] [--heartbeat S] [--polling-only]
//                  [--polling-duration S] [--login-ack VALUE]
//
// It prints "listening <port>" once it accepts connections (port 0 picks a free one).
// --heartbeat sets the 0.9 server's heartbeat interval (its timeout is three times as long)
// or the 1.x server's ping interval (the pong may take three times as long).
// --polling-duration sets how long the 0.9 server holds a poll before it answers it empty;
// a client that does not poll again within three times as long is dropped.
// Behaviour:
//   "login"      acknowledged with --login-ack (JSON text, default 1; "none" for no answer);
//                a second login of the same user id sends "cmd" to the older connection.
//   "privateMsg" / "file"  acknowledged by the directive in the message's "message" text:
//                "ack:<JSON>" answers with that value, "ack:none" does not answer, "ack:empty"
//                answers without a value; anything else answers 1. The message then goes
//                to the connection of "toid" when one is logged in, and back to the sender
//                (from the server's user "10000") when its text starts with "echo".
//   "test:cmd"   sends "cmd" to the sender.
//   "test:send"  sends its argument back as a "privateMsg" event.
//   "test:big"   sends three "privateMsg" events at once: {"message":"before"}, one whose text
//                is its argument's "text" ("x" unless given) repeated "count" times, and
//                {"message":"after"}.
//   "test:flood" sends "count" "privateMsg" events at once, each {"message":"flood <i>"} with
//                "size" spaces after it (none unless given).
//   "test:files" sends "count" "file" events at once, copies of its argument's "message" whose
//                "time" counts up from that message's own.
//   "logout"     forgets the connection's user.
// Every received event is written to stdout as one JSON line: {"event":name,"args":[...]};
// every sign of life from a client, one line {"keepalive":kind}: a heartbeat answered
// ("heartbeat", 0.9), a poll ("poll", 0.9 polling, which has no heartbeats) or a ping
// ("ping", 1.x).
'use strict';

const http = require('http');
const path = require('path');

const options = { version: '0.9', port: 0, heartbeat: 0, pollingOnly: false, pollingDuration: 0, loginAck: '1' };
for (let i = 2; i < process.argv.length; i++) {
  const arg = process.argv[i];
  if (arg === '--version') options.version = process.argv[++i];
  else if (arg === '--port') options.port = Number(process.argv[++i]);
  else if (arg === '--heartbeat') options.heartbeat = Number(process.argv[++i]);
  else if (arg === '--polling-only') options.pollingOnly = true;
  else if (arg === '--polling-duration') options.pollingDuration = Number(process.argv[++i]);
  else if (arg === '--login-ack') options.loginAck = process.argv[++i];
}

const server = http.createServer();
// A client that goes away abruptly resets its connection; the old servers' sockets have no
// error handler of their own, and a reset must not end the server.
server.on('connection', (socket) => socket.on('error', () => {}));
process.on('uncaughtException', (error) => {
  if (error && (error.code === 'ECONNRESET' || error.code === 'EPIPE')) return;
  throw error;
});

function keepalive(kind) {
  process.stdout.write(JSON.stringify({ keepalive: kind }) + '\n');
}

// The path of the module `name` as the module at `fromPath` finds it.
function resolveFrom(fromPath, name) {
  return require.resolve(name, { paths: [path.dirname(fromPath)] });
}

// The 1.x server passes every polling payload through a UTF-8 coder written in JavaScript
// that goes character by character: a message of 32 MiB takes it more than a minute, on a
// loaded machine more than the client waits for a poll's answer, and one of 6 MB several
// seconds each way. Node's own coder gives the same bytes for every text it can take; the
// texts it cannot (a lone surrogate, which this coder writes as three bytes, or bytes that
// are not UTF-8, on which it throws) still go to the original, so the wire is unchanged.
function speedUpUtf8Coder() {
  const coder = require(['engine.io', 'engine.io-parser', 'wtf-8'].reduce(resolveFrom, require.resolve('sio17')));
  const encode = coder.encode;
  const decode = coder.decode;
  coder.encode = (text) => {
    const bytes = Buffer.from(text, 'utf8');
    return bytes.toString('utf8') === text ? bytes.toString('latin1') : encode(text);
  };
  coder.decode = (byteText) => {
    if (/[^\x00-\xff]/.test(byteText)) return decode(byteText);
    const bytes = Buffer.from(byteText, 'latin1');
    const text = bytes.toString('utf8');
    return Buffer.from(text, 'utf8').equals(bytes) ? text : decode(byteText);
  };
}

// Both servers add each piece of a polling request's body to what came before and measure
// the whole again, which takes quadratic time: seconds for a body of megabytes. They get the
// pieces in one instead, each decoded as before (the 0.9 server decodes each piece on its
// own, so a character cut between two pieces still breaks there), so they read the same
// body; they measure it once, at its end.
function joinBodyPieces(request, decode) {
  const pieces = [];
  const emit = request.emit;
  request.emit = function (name, data) {
    if (name === 'data') {
      pieces.push(decode(data));
      return true;
    }
    if (name === 'end' && pieces.length > 0) {
      emit.call(this, 'data', typeof pieces[0] === 'string' ? pieces.join('') : Buffer.concat(pieces));
      // A body past the server's bound has had its connection destroyed, and ends no more.
      if (this.socket && this.socket.destroyed) return false;
    }
    return emit.apply(this, arguments);
  };
}

let io;
if (options.version === '0.9') {
  io = require('sio09').listen(server, { 'log level': 0 });
  if (options.heartbeat > 0) {
    io.set('heartbeat interval', options.heartbeat);
    io.set('heartbeat timeout', options.heartbeat * 3);
  }
  if (options.pollingDuration > 0) {
    io.set('polling duration', options.pollingDuration);
    io.set('close timeout', options.pollingDuration * 3);
  }
  if (options.pollingOnly) io.set('transports', ['xhr-polling']);
  else io.set('transports', ['websocket', 'xhr-polling']);
  const transport = require('sio09/lib/transport');
  const onMessage = transport.prototype.onMessage;
  transport.prototype.onMessage = function (packet) {
    if (packet && packet.type === 'heartbeat') keepalive('heartbeat');
    return onMessage.apply(this, arguments);
  };
  const polling = require('sio09/lib/transports/http-polling');
  const handleRequest = polling.prototype.handleRequest;
  polling.prototype.handleRequest = function (request) {
    if (request.method === 'GET') keepalive('poll');
    if (request.method === 'POST') joinBodyPieces(request, String);
    return handleRequest.apply(this, arguments);
  };
} else {
  speedUpUtf8Coder();
  const polling = require(resolveFrom(require.resolve('sio17'), 'engine.io/lib/transports/polling'));
  const onDataRequest = polling.prototype.onDataRequest;
  polling.prototype.onDataRequest = function (request) {
    joinBodyPieces(request, (piece) => piece);
    return onDataRequest.apply(this, arguments);
  };
  const settings = {};
  if (options.heartbeat > 0) {
    settings.pingInterval = options.heartbeat * 1000;
    settings.pingTimeout = options.heartbeat * 3000;
  }
  if (options.pollingOnly) settings.transports = ['polling'];
  io = require('sio17')(server, settings);
}

const users = new Map(); // user id -> socket

function answer(ack, directive) {
  if (typeof ack !== 'function') return;
  if (directive === 'none') return;
  if (directive === 'empty') { ack(); return; }
  ack(JSON.parse(directive));
}

function log(event, args) {
  process.stdout.write(JSON.stringify({ event, args }) + '\n');
}

io.sockets.on('connection', (socket) => {
  if (options.version !== '0.9') socket.conn.on('heartbeat', () => keepalive('ping'));
  socket.on('login', (info, ack) => {
    log('login', [info]);
    const userid = info && info.userid;
    const older = users.get(userid);
    if (older && older !== socket) older.emit('cmd', { reason: 'login elsewhere' });
    if (userid) { users.set(userid, socket); socket.userid = userid; }
    answer(ack, options.loginAck);
  });
  for (const name of ['privateMsg', 'file']) {
    socket.on(name, (message, ack) => {
      log(name, [message]);
      const text = (message && typeof message.message === 'string') ? message.message : '';
      answer(ack, text.startsWith('ack:') ? text.slice(4) : '1');
      const target = message && users.get(message.toid);
      if (target && target !== socket) target.emit(name, message);
      if (text.startsWith('echo')) {
        const back = Object.assign({}, message, { fromid: '10000', from: 'server', toid: message.fromid, to: message.from });
        socket.emit(name, back);
      }
    });
  }
  socket.on('test:cmd', () => { log('test:cmd', []); socket.emit('cmd', {}); });
  socket.on('test:send', (message) => { log('test:send', [message]); socket.emit('privateMsg', message); });
  socket.on('test:big', (spec) => {
    log('test:big', [spec]);
    socket.emit('privateMsg', { message: 'before' });
    socket.emit('privateMsg', { message: String((spec && spec.text) || 'x').repeat(Number(spec && spec.count) || 0) });
    socket.emit('privateMsg', { message: 'after' });
  });
  socket.on('test:flood', (spec) => {
    log('test:flood', [spec]);
    const padding = ' '.repeat(Number(spec && spec.size) || 0);
    for (let i = 0; i < (Number(spec && spec.count) || 0); i++) socket.emit('privateMsg', { message: 'flood ' + i + padding });
  });
  socket.on('test:files', (spec) => {
    log('test:files', [{ count: spec && spec.count }]);
    const message = (spec && spec.message) || {};
    for (let i = 0; i < (Number(spec && spec.count) || 0); i++) {
      socket.emit('file', Object.assign({}, message, { time: String(Number(message.time) + i) }));
    }
  });
  socket.on('logout', () => {
    log('logout', []);
    if (socket.userid && users.get(socket.userid) === socket) users.delete(socket.userid);
  });
  socket.on('disconnect', () => {
    if (socket.userid && users.get(socket.userid) === socket) users.delete(socket.userid);
  });
});

server.listen(options.port, '127.0.0.1', () => {
  process.stdout.write('listening ' + server.address().port + '\n');
});
process.on('SIGTERM', () => process.exit(0));
