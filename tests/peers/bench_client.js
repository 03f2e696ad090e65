// The official socket.io 0.9 client doing the channel benchmark's work: connect over
// WebSocket once, then for every line "<count>" read from stdin send `count` chat messages
// one after another, each waiting for its acknowledgement, and print {"ms": <milliseconds
// for the sends>}. The process stays up between rounds, so that, like the C++ client in the
// same benchmark, it is timed warm; it prints {"ready": true} once connected.
//
//   node bench_client.js <port>
'use strict';

const io = require('sioclient09');
const readline = require('readline');
const port = Number(process.argv[2]);

const socket = io.connect('http://127.0.0.1:' + port, {
  transports: ['websocket'],
  'force new connection': true,
  reconnect: false,
});
const message = {
  fromid: '42', from: 'neo', to: 'trinity', toid: '7', time: '1418000000',
  message: 'benchmark message 你好 \u{1F600}',
};

function round(count, finished) {
  const start = process.hrtime.bigint();
  let done = 0;
  const next = () => {
    socket.emit('privateMsg', message, (value) => {
      if (value !== 1) { console.error('refused'); process.exit(1); }
      if (++done === count) {
        finished(Number(process.hrtime.bigint() - start) / 1e6);
        return;
      }
      next();
    });
  };
  next();
}

socket.on('connect', () => {
  process.stdout.write(JSON.stringify({ ready: true }) + '\n');
  const lines = readline.createInterface({ input: process.stdin });
  lines.on('line', (line) => {
    round(Number(line), (ms) => process.stdout.write(JSON.stringify({ ms }) + '\n'));
  });
  lines.on('close', () => { socket.disconnect(); process.exit(0); });
});
socket.on('error', (error) => { console.error('error', error); process.exit(1); });
