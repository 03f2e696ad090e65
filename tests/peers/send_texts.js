// A second person on the sample community's message server, with the official socket.io 0.9
// client: it signs in as one user and sends chat texts to another, one after the other,
// each waiting for its acknowledgement, then exits (status 0 when the server accepted every
// text). Text number i is i in decimal followed by LENGTH_i times the ideograph 字, so that
// a test can make the same text and see that it arrived whole.
//
//   node send_texts.js <port> <fromid> <toid> <first time> <length> [<length> ...]
'use strict';

const io = require('sioclient09');

const [port, fromid, toid, firstTime, ...lengths] = process.argv.slice(2);
const socket = io.connect('http://127.0.0.1:' + port, {
  transports: ['websocket'],
  'force new connection': true,
  reconnect: false,
});

socket.on('connect', () => {
  socket.emit('login', { userid: fromid, username: 'user' + fromid }, () => {
    let accepted = 0;
    const next = (i) => {
      if (i >= lengths.length) {
        process.stdout.write(JSON.stringify({ sent: lengths.length, accepted }) + '\n');
        socket.disconnect();
        process.exit(accepted === lengths.length ? 0 : 1);
      }
      const message = {
        fromid, from: 'user' + fromid, toid, to: 'user' + toid, time: String(Number(firstTime) + i),
        message: String(i) + '字'.repeat(Number(lengths[i])),
      };
      socket.emit('privateMsg', message, (value) => {
        if (value === 1) accepted += 1;
        next(i + 1);
      });
    };
    next(0);
  });
});
socket.on('error', (error) => {
  process.stderr.write('send_texts: ' + error + '\n');
  process.exit(2);
});
