// The official socket.io 0.9 JavaScript client doing the channel benchmark's work: connect
// over WebSocket, then send `count` chat messages one after another, each waiting for its
// acknowledgement. Prints {"ms": <milliseconds for the sends>} once done.
//
//   node bench_client.js <port> <count>
'use strict';

const io = require('sioclient09');
const port = Number(process.argv[2]);
const count = Number(process.argv[3] || 1000);

const socket = io.connect('http://127.0.0.1:' + port, {
  transports: ['websocket'],
  'force new connection': true,
  reconnect: false,
});
const message = {
  fromid: '42', from: 'neo', to: 'trinity', toid: '7', time: '1418000000',
  message: 'benchmark message 你好 \u{1F600}',
};

socket.on('connect', () => {
  const start = process.hrtime.bigint();
  let done = 0;
  const next = () => {
    socket.emit('privateMsg', message, (value) => {
      if (value !== 1) { console.error('refused'); process.exit(1); }
      if (++done === count) {
        const ms = Number(process.hrtime.bigint() - start) / 1e6;
        process.stdout.write(JSON.stringify({ ms }) + '\n');
        socket.disconnect();
        process.exit(0);
      }
      next();
    });
  };
  next();
});
socket.on('error', (error) => { console.error('error', error); process.exit(1); });
