// The sample community's message server on the Socket.IO 0.9 protocol: it takes each
// user's "login", relays "privateMsg" and "file" between signed-in users with their
// acknowledgements, keeps messages for users who are away until their next sign-in (the
// login answer carries them), and lets every sample user answer what it is sent, so that
// one person alone sees the chat work.
'use strict';

const REPLY_DELAY_MS = 400;

function attachChat(server, community, log) {
  const io = require('sio09').listen(server, { 'log level': 0 });
  io.set('transports', ['websocket', 'xhr-polling']);
  const online = new Map(); // user id -> socket

  function deliver(toid, name, message) {
    const socket = online.get(String(toid));
    if (socket) socket.emit(name, message);
    else community.keepOffline(toid, message);
  }

  function answer(sender, message) {
    const helper = community.user(message.toid);
    if (!helper || !helper.answers) return false;
    setTimeout(() => {
      const said = typeof message.message === 'string' ? message.message.trim() : '';
      let text;
      if (message.type === 'image') text = '收到你的图片啦，拍得真好！';
      else if (message.type === 'audio') text = '收到你的语音了，' + (Number(message.duration) || 1) + '秒。';
      else text = '你好，我是' + helper.nickname + '。你说的是：“' + said + '”';
      const reply = {
        fromid: helper.uid, from: helper.nickname, toid: String(message.fromid), to: message.from || '',
        time: String(Math.floor(Date.now() / 1000)), message: text,
      };
      log('reply', reply);
      deliver(message.fromid, 'privateMsg', reply);
    }, REPLY_DELAY_MS);
    return true;
  }

  io.sockets.on('connection', (socket) => {
    socket.on('login', (info, ack) => {
      const userid = info && String(info.userid || '');
      log('login', { userid, username: info && info.username });
      if (userid) {
        // The same account signing in elsewhere logs out the older connection.
        const older = online.get(userid);
        if (older && older !== socket) older.emit('cmd', { reason: 'login elsewhere' });
        online.set(userid, socket);
        socket.userid = userid;
      }
      if (typeof ack === 'function') ack(1);
    });
    for (const name of ['privateMsg', 'file']) {
      socket.on(name, (message, ack) => {
        // Only a signed-in user sends, only in his own name, and only to a user who exists.
        const valid = message && typeof message === 'object' && socket.userid
          && String(message.fromid) === socket.userid && !!community.user(message.toid);
        log(name, { fromid: message && message.fromid, toid: message && message.toid, accepted: !!valid });
        if (typeof ack === 'function') ack(valid ? 1 : 0);
        if (!valid) return;
        if (!answer(socket, message)) deliver(message.toid, name, message);
      });
    }
    socket.on('logout', () => {
      log('logout', { userid: socket.userid });
      if (socket.userid && online.get(socket.userid) === socket) online.delete(socket.userid);
    });
    socket.on('disconnect', () => {
      if (socket.userid && online.get(socket.userid) === socket) online.delete(socket.userid);
    });
  });
  return io;
}

module.exports = { attachChat };
