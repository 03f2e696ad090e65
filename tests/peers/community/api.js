// The sample community's HTTP API: one handler per action the client calls, answering with
// the envelope {code, message, body} in the shapes of the client's answer models. Its state
// lives in memory for the run; writes (follows, comments, flowers, uploads, profile edits)
// change what later answers say.
'use strict';

const fs = require('fs');
const path = require('path');
const { build } = require('./sample');

// The fixed verification code of registrations and password recovery: no SMS is sent.
const VERIFICATION_CODE = '123456';
const SLICE_SIZE = 1048576;

const now = () => Math.floor(Date.now() / 1000);
const ok = (body) => (body === undefined ? { code: 1, message: 'success' } : { code: 1, message: 'success', body });
const fail = (code, message) => ({ code, message: message || 'error' });

function page(list, params) {
  const limit = Math.max(1, Math.min(999, Number(params.limit) || 20));
  const number = Math.max(1, Number(params.page) || 1);
  return list.slice((number - 1) * limit, number * limit);
}

class Community {
  // folder: where uploads, photos and chat files of this run are kept.
  constructor(folder, log) {
    this.folder = folder;
    this.log = log || (() => {});
    this.data = build(now());
    this.tasks = new Map();
    this.offline = new Map(); // user id -> received messages waiting for the next sign-in
    this.devices = [];
    this.recoveryKeys = new Map(); // key -> phone
    for (const dir of ['upload', 'photo', 'chat', 'tasks']) fs.mkdirSync(path.join(folder, dir), { recursive: true });
    // The helper's greeting waits for each account's first sign-in, so that the
    // conversation list has something to show at once.
    const helper = this.data.users.find((u) => u.answers);
    for (const u of this.data.users.filter((x) => !x.answers)) {
      this.keepOffline(u.uid, {
        fromid: helper.uid, from: helper.nickname, time: String(now() - 600),
        message: '欢迎来到祖诺！我是' + helper.nickname + '，给我发消息，我会马上回复你。',
      });
    }
  }

  user(uid) {
    return this.data.users.find((u) => u.uid === String(uid));
  }
  video(vid) {
    return this.data.videos.find((v) => v.vid === String(vid) && !v.deleted);
  }
  game(gid) {
    return this.data.games.find((g) => g.gid === String(gid));
  }
  follows(uid, fid) {
    const set = this.data.follows.get(String(uid));
    return !!set && set.has(String(fid));
  }
  fansOf(uid) {
    return this.data.users.filter((u) => this.follows(u.uid, uid));
  }
  // 0 none, 1 the viewer follows, 2 the user follows the viewer, 3 both.
  rela(viewer, uid) {
    if (!viewer) return 0;
    return (this.follows(viewer, uid) ? 1 : 0) + (this.follows(uid, viewer) ? 2 : 0);
  }
  videosOf(uid) {
    return this.data.videos.filter((v) => v.uid === String(uid) && !v.deleted).sort((a, b) => Number(b.ctime) - Number(a.ctime));
  }
  gamesOf(uid) {
    const set = this.data.played.get(String(uid)) || new Set();
    return this.data.games.filter((g) => set.has(g.gid));
  }

  // The answer models' items.

  userBody(u, viewer) {
    return {
      uid: u.uid, zuno_no: u.zuno_no, nickname: u.nickname, username: u.username, phone: u.phone, email: u.email,
      sex: u.sex, image_id: '', userface: u.userface, signature: u.signature, address: u.address, job: u.job,
      company: u.company, qq: u.qq, birthday: u.birthday, like: u.like, remark: u.remark,
      photos: u.photos.map((p) => ({ create_time: p.create_time, id: p.id, img_url: p.img_url, is_userface: p.is_userface, uid: u.uid })),
      last_login_time: u.last_login_time, last_login_location: u.last_login_location, create_time: u.create_time,
      age: u.age, star: u.star, xg_token: '', platform: 'ios',
      follows_count: this.data.follows.get(u.uid).size, fans_count: this.fansOf(u.uid).length,
      video_count: this.videosOf(u.uid).length, collect_count: this.data.collections.get(u.uid).length,
      game_count: this.gamesOf(u.uid).length, dync_count: this.data.dynamics.filter((d) => d.uid === u.uid).length,
      bind_qq: '', bind_sina: '', rela: this.rela(viewer, u.uid), distance: u.distance,
    };
  }
  videoItem(v) {
    const u = this.user(v.uid);
    const g = this.game(v.gid);
    return {
      vid: v.vid, title: v.title, uid: v.uid, toid: 0, length: v.length, ctime: v.ctime, short_url: this.site('/page/video.html?vid=' + v.vid),
      width: String(v.width), height: String(v.height), view_count: v.view_count, good_count: v.good_count,
      video: v.video, url: v.video, video_img: v.image, image: v.image, game: g ? g.title : '',
      userface: u.userface, nickname: u.nickname,
    };
  }
  gameItem(g, viewer) {
    const players = this.data.users.filter((u) => this.data.played.get(u.uid).has(g.gid)).length;
    return {
      title: g.title, gid: g.gid, is_play: viewer && this.data.played.get(String(viewer))?.has(g.gid) ? 1 : 0,
      image: g.image, player_nums: players, game_star: g.game_star,
    };
  }
  hotUserItem(u, viewer) {
    return {
      uid: u.uid, userface: u.userface, nickname: u.nickname, signature: u.signature, fans_count: this.fansOf(u.uid).length,
      distance: (u.distance / 1000).toFixed(1) + 'km', is_follow: viewer && this.follows(viewer, u.uid) ? 1 : 0,
    };
  }
  friendsItem(u, viewer) {
    return {
      uid: u.uid, nickname: u.nickname, username: u.username, rela: this.rela(viewer, u.uid), image_id: '',
      userface: u.userface, sex: u.sex, signature: u.signature, qq: u.qq, fans_count: String(this.fansOf(u.uid).length),
    };
  }
  commentItem(c) {
    const u = this.user(c.uid);
    const to = c.touid ? this.user(c.touid) : null;
    return {
      id: c.id, vid: c.vid, content: c.content, ctime: c.ctime, uid: c.uid, nickname: u.nickname, userface: u.userface,
      touid: c.touid, tonickname: to ? to.nickname : '', touserface: to ? to.userface : '', distance: '',
    };
  }
  dynamicItem(d) {
    const u = this.user(d.uid);
    const v = this.data.videos.find((x) => x.vid === d.vid);
    const g = v ? this.game(v.gid) : null;
    return {
      id: d.id, uid: d.uid, d_type: d.d_type, vid: d.vid, toid: 0, content: d.content, create_time: d.create_time,
      nickname: u.nickname, userface: u.userface, title: v ? v.title : '', image_id: '', game: g ? g.title : '',
      url: v ? v.video : '', length: v ? v.length : 0, video_img: v ? v.image : '', flower: v ? v.good_count : 0,
      pop: v ? v.view_count : 0,
      comment: d.comment.map((c) => {
        const w = this.user(c.uid);
        const to = c.to_uid ? this.user(c.to_uid) : null;
        return {
          id: c.id, uid: c.uid, content: c.content, create_date: c.create_date, nickname: w.nickname,
          to_uid: c.to_uid, to_nickname: to ? to.nickname : '',
        };
      }),
    };
  }
  collectionItem(v) {
    const u = this.user(v.uid);
    const g = this.game(v.gid);
    return {
      uid: v.uid, nickname: u.nickname, vid: v.vid, toid: 0, image_id: '', title: v.title, game: g ? g.title : '',
      url: v.video, video_img: v.image, flower: v.good_count, pop: v.view_count, ctime: v.ctime, length: v.length,
    };
  }
  loginBody(u) {
    const waiting = this.offline.get(u.uid) || [];
    this.offline.delete(u.uid);
    const partners = [];
    for (const m of waiting) {
      let partner = partners.find((p) => p.uid === m.fromid);
      if (!partner) {
        const from = this.user(m.fromid);
        partner = {
          uid: m.fromid, nickname: from ? from.nickname : m.from || '', userface: from ? from.userface : '',
          unReadMsgCount: 0, time: m.time, msg: [],
        };
        partners.push(partner);
      }
      partner.unReadMsgCount += 1;
      partner.time = m.time;
      partner.msg.push({
        uid: m.fromid, message: m.message || '', path: '', type: m.type || 'text', time: m.time, messagefrom: 0,
        status: 0, duration: m.duration || 0, width: m.width || 0, height: m.height || 0, url: m.url || '',
        ext: m.ext || '', isRead: 1,
      });
    }
    // The password is never sent back.
    return {
      uid: u.uid, nickname: u.nickname, username: u.username, password: '', sex: u.sex, signature: u.signature,
      image_id: '', status: '1', userface: u.userface, phone: u.phone, email: u.email, qq: u.qq, message: partners,
    };
  }

  site(pathname) {
    return (this.baseURL || '') + pathname;
  }

  addDynamic(uid, dType, vid, content) {
    this.data.dynamics.unshift({
      id: String(this.data.counters.dynamic++), uid: String(uid), d_type: dType, vid: String(vid), content,
      create_time: String(now()), comment: [],
    });
  }

  // A chat message for a user who is not connected: kept for the next sign-in, its file
  // (when it has one) stored on the chat-media host.
  keepOffline(toid, message) {
    const entry = {
      fromid: String(message.fromid || ''), from: message.from, time: String(message.time || now()),
      message: message.message, type: 'text',
    };
    if (typeof message.buffer === 'string' && /^\d+$/.test(entry.fromid) && /^\d+$/.test(entry.time)) {
      const ext = message.ext === '.amr' ? '.amr' : '.png';
      const name = entry.fromid + '_' + entry.time + ext;
      fs.writeFileSync(path.join(this.folder, 'chat', name), Buffer.from(message.buffer, 'base64'));
      Object.assign(entry, {
        type: message.type === 'audio' ? 'audio' : 'image', ext, url: '/chat/' + name,
        width: Number(message.width) || 0, height: Number(message.height) || 0, duration: Number(message.duration) || 0,
      });
    }
    if (!this.offline.has(String(toid))) this.offline.set(String(toid), []);
    this.offline.get(String(toid)).push(entry);
  }

  // One action. Returns the answer (an object sent as JSON), or null for an action this
  // community does not know.
  handle(action, p, files) {
    const handler = this.actions()[action];
    if (!handler) return null;
    return handler(p, files);
  }

  actions() {
    if (this._actions) return this._actions;
    const d = this.data;
    const viewerOf = (p) => (p.uid && this.user(p.uid) ? p.uid : null);
    const needUser = (p) => this.user(p.uid);
    const a = {
      // Signing in and the device record.
      'Login/loginAPI': (p) => {
        const u = d.users.find((x) => x.phone === p.login || x.username === p.login);
        if (!u) return fail(302);
        if (u.password !== p.password) return fail(305);
        u.last_login_time = String(now());
        return ok(this.loginBody(u));
      },
      'Login/loginBySdk': (p) => {
        if (!p.openid || !['qq', 'weixin', 'sina'].includes(p.type)) return fail(302);
        let u = d.users.find((x) => x.openid === p.type + ':' + p.openid);
        if (!u) {
          let info = {};
          try { info = JSON.parse(p.info || '{}'); } catch (e) { info = {}; }
          u = this.newUser('', '', info.nickname || info.screen_name || info.name || '新玩家');
          u.openid = p.type + ':' + p.openid;
        }
        return ok(this.loginBody(u));
      },
      'Other/saveObject': (p) => {
        this.devices.push({ platform: p.platform, device_udid: p.device_udid, uid: p.uid || '', xg_token: p.xg_token || '' });
        return ok();
      },
      'Login/registerAPI': (p) => {
        if (!/^1\d{10}$/.test(p.value || '')) return fail(20096);
        if (d.users.some((x) => x.phone === p.value)) return fail(20097);
        if (!p.password || p.password.length > 32) return fail(20094);
        const u = this.newUser(p.value, p.password, '玩家' + p.value.slice(-4));
        u.activated = false;
        return { code: 1, message: 'success', body: u.uid };
      },
      'Login/sendPhoneCode': (p) => (d.users.some((x) => x.phone === p.phone) ? ok() : fail(22006)),
      'Login/checkPhoneCode': (p) => {
        if (p.code !== VERIFICATION_CODE) return fail(22001);
        if (p.type === '1') {
          const u = this.user(p.uid);
          return u && u.phone === p.phone ? ok() : fail(22006);
        }
        const u = d.users.find((x) => x.phone === p.phone);
        if (!u) return fail(22006);
        const key = 'k' + Math.random().toString(36).slice(2, 12);
        this.recoveryKeys.set(key, u.phone);
        return ok(key);
      },
      'Login/findPassword': (p) => {
        const phone = this.recoveryKeys.get(p.key);
        if (!phone || phone !== p.username) return fail(22005);
        this.recoveryKeys.delete(p.key);
        d.users.find((x) => x.phone === phone).password = p.password;
        return ok();
      },
      'Login/updateUserStu': (p) => {
        const u = this.user(p.uid);
        if (!u) return fail(302);
        u.activated = true;
        return ok();
      },
      'User/editPasswordAPI': (p) => {
        const u = this.user(p.uid);
        if (!u) return fail(302);
        if (u.password !== p.oldpass) return fail(305);
        if (!p.newpass) return fail(20094);
        u.password = p.newpass;
        return ok();
      },

      // Users and profiles.
      'User/getUserInfoByParamAPI': (p) => {
        const u = this.user(p.value);
        return u ? ok(this.userBody(u, p.other_value || null)) : fail(302);
      },
      'User/updateUserInfoAPI': (p) => {
        const u = this.user(p.uid);
        if (!u) return fail(302);
        let fields;
        try { fields = JSON.parse(p.fields || '{}'); } catch (e) { return fail(304); }
        const editable = ['nickname', 'sex', 'signature', 'address', 'job', 'company', 'qq', 'email', 'birthday', 'like', 'remark', 'age', 'star'];
        for (const [key, value] of Object.entries(fields)) {
          if (!editable.includes(key)) continue;
          if (key === 'signature' && String(value).length > 30) return fail(20084);
          if (key === 'nickname' && d.users.some((x) => x !== u && x.nickname === value)) return fail(20093);
          if (key === 'birthday' && !/^\d{4}-\d{2}-\d{2}$/.test(String(value))) return fail(22008);
          u[key] = String(value);
        }
        return ok();
      },
      'User/editUserFaceAPI': (p, f) => {
        const u = this.user(p.uid);
        if (!u) return fail(302);
        if (!f.file) return fail(20060);
        u.userface = this.savePhoto(u, f.file, true).img_url;
        return ok();
      },
      'Owner/uploadImg': (p, f) => {
        const u = this.user(p.uid);
        if (!u) return fail(302);
        if (!f.file) return fail(20060);
        const photo = this.savePhoto(u, f.file, false);
        return ok({ img_id: photo.id, img_url: photo.img_url });
      },
      'Owner/selectImg': (p) => {
        const u = this.user(p.uid);
        const photo = u && u.photos.find((x) => x.id === p.img_id);
        if (!photo) return fail(900002);
        u.photos.forEach((x) => { x.is_userface = x === photo ? 1 : 0; });
        u.userface = photo.img_url;
        return ok();
      },
      'Owner/deleteImg': (p) => {
        const u = this.user(p.uid);
        const photo = u && u.photos.find((x) => x.id === p.img_id);
        if (!photo) return fail(900002);
        if (photo.is_userface) return fail(900003);
        u.photos = u.photos.filter((x) => x !== photo);
        return ok();
      },
      'Other/getUserFaceByUidList': (p) => {
        const list = String(p.uidlist || '').split(',').map((uid) => this.user(uid.trim())).filter(Boolean);
        return ok(list.map((u) => ({ uid: u.uid, userface: u.userface })));
      },
      'User/followAndUnfollowAPI': (p) => {
        const set = d.follows.get(String(p.uid));
        if (!set) return fail(302);
        const ids = String(p.fid || '').split(',').filter((id) => id && id !== String(p.uid) && this.user(id));
        if (!ids.length) return fail(302);
        for (const fid of ids) {
          if (String(p.type) === '1') set.add(fid);
          else set.delete(fid);
        }
        return ok();
      },
      'User/getFollowsOrFansListAPI': (p) => {
        if (!this.user(p.uid)) return fail(302);
        const list = String(p.type) === '1'
          ? d.users.filter((u) => this.follows(p.uid, u.uid))
          : this.fansOf(p.uid);
        return ok(page(list, p).map((u) => this.friendsItem(u, p.uid)));
      },
      'Owner/getFriendBySystem': (p) => {
        const list = d.users.filter((u) => u.uid !== String(p.uid) && !this.follows(p.uid, u.uid));
        return ok(page(list, p).map((u) => this.friendsItem(u, p.uid)));
      },
      'Owner/getFriendByPhone': (p) => {
        const phones = String(p.phonestr || '').split(',').map((x) => x.trim()).filter(Boolean);
        return ok(phones.map((phone) => {
          const u = d.users.find((x) => x.phone === phone);
          return {
            phone, is_register: u ? 1 : 0, uid: u ? u.uid : '', nickname: u ? u.nickname : '',
            userface: u ? u.userface : '', rela: u ? this.rela(p.uid, u.uid) : 0,
          };
        }));
      },
      'Other/searchUser': (p) => {
        const word = String(p.keyword || '');
        const list = d.users.filter((u) => word && (u.nickname.includes(word) || u.zuno_no === word));
        return ok(page(list, p).map((u) => this.friendsItem(u, viewerOf(p))));
      },
      'User/getHomeRankingAPI': (p) => {
        const list = d.users.filter((u) => u.answers).sort((x, y) => this.fansOf(y.uid).length - this.fansOf(x.uid).length);
        return ok(list.slice(0, 12).map((u) => this.hotUserItem(u, viewerOf(p))));
      },
      'User/getUserRankingAPI': (p) => {
        const list = d.users.filter((u) => d.played.get(u.uid).has(String(p.gid)));
        return ok(list.map((u) => this.hotUserItem(u, viewerOf(p))));
      },
      'User/getNearPersonAPI': (p) => {
        const list = d.users.filter((u) => u.uid !== String(p.uid || '')).sort((x, y) => x.distance - y.distance);
        return ok(page(list, p).map((u) => ({
          distance: u.distance, uid: u.uid, nickname: u.nickname, userface: u.userface, signature: u.signature,
          fans_num: this.fansOf(u.uid).length, games: this.gamesOf(u.uid).map((g) => g.title),
        })));
      },
      'User/getNearPersonPlaySameGameAPI': (p) => {
        const v = this.video(p.vid);
        if (!v) return fail(303);
        const list = d.users.filter((u) => d.played.get(u.uid).has(v.gid) && u.uid !== String(p.uid || ''));
        return ok(list.map((u) => this.hotUserItem(u, viewerOf(p))));
      },

      // Games.
      'Category/getHotGamesAPI': (p) => ok(d.games.slice(0, 12).map((g) => this.gameItem(g, viewerOf(p)))),
      'Category/getDyncHotGamesAPI': (p) => ok(d.games.slice(0, 12).map((g) => this.gameItem(g, viewerOf(p)))),
      'Category/getHotRankingGamesAPI': (p) => {
        const order = [...d.games];
        const type = Number(p.type) || 0;
        if (type === 1) order.sort((x, y) => Number(y.lasttime) - Number(x.lasttime));
        else if (type === 2) order.reverse();
        else order.sort((x, y) => y.downloadcount - x.downloadcount);
        return ok(page(order, p).map((g) => this.gameItem(g, viewerOf(p))));
      },
      'Category/searchGamesAPI': (p) => {
        const word = String(p.keyword || '');
        return ok(page(d.games.filter((g) => word && g.title.includes(word)), p).map((g) => this.gameItem(g, viewerOf(p))));
      },
      'Category/getGameInfoAPI': (p) => {
        const g = this.game(p.gid);
        if (!g) return fail(10011);
        const shots = d.videos.filter((v) => v.gid === g.gid).slice(0, 4).map((v) => v.image);
        return ok({
          id: Number(g.gid), pid: 0, title: g.title, pinyin: g.pinyin, pkgname: g.pkgname, downloadcount: g.downloadcount,
          filesize: g.filesize, version: g.version, type: 1, is_public: 1, sort: Number(g.gid), about: g.about,
          author: '祖诺游戏', image: g.image, image_list: shots, lasttime: g.lasttime,
        });
      },
      'User/getUserPlayGamesAPI': (p) => {
        if (!this.user(p.uid)) return fail(302);
        return ok(page(this.gamesOf(p.uid), p).map((g) => this.gameItem(g, p.uid)));
      },
      'Owner/getFriendGame': (p) => {
        const friends = d.users.filter((u) => this.follows(p.uid, u.uid));
        const gids = new Set(friends.flatMap((u) => [...d.played.get(u.uid)]));
        return ok(d.games.filter((g) => gids.has(g.gid)).map((g) => this.gameItem(g, viewerOf(p))));
      },
      'User/addOrDelGameAPI': (p) => {
        const set = d.played.get(String(p.uid));
        if (!set) return fail(302);
        const gids = String(p.gid || '').split(',').filter((gid) => this.game(gid));
        if (!gids.length) return fail(10011);
        for (const gid of gids) {
          if (p.type === 'del') set.delete(gid);
          else set.add(gid);
        }
        return ok();
      },

      // Videos.
      'Video/getHotVideoAPI': (p) => {
        let list = d.videos.filter((v) => !v.deleted);
        if (p.gid) list = list.filter((v) => v.gid === String(p.gid));
        list = [...list].sort((x, y) => y.view_count - x.view_count);
        return ok((p.page || p.limit ? page(list, p) : list).map((v) => this.videoItem(v)));
      },
      'Video/getYouWillLikeVideoAPI': (p) => {
        const v = this.video(p.vid);
        if (!v) return fail(303);
        return ok(d.videos.filter((x) => x.gid === v.gid && x.vid !== v.vid && !x.deleted).map((x) => this.videoItem(x)));
      },
      'Video/serachAPI': (p) => {
        const word = String(p.keyword || '');
        const list = d.videos.filter((v) => !v.deleted && word && (v.title.includes(word) || (this.game(v.gid)?.title || '').includes(word)));
        return ok(page(list, p).map((v) => this.videoItem(v)));
      },
      'Video/getMyVideoAPI': (p) => {
        if (!this.user(p.uid)) return fail(302);
        const list = this.videosOf(p.uid);
        return ok((p.page || p.limit ? page(list, p) : list).map((v) => this.videoItem(v)));
      },
      'Video/delMyVideoAPI': (p) => {
        const v = this.video(p.vid);
        if (!v || v.uid !== String(p.uid)) return fail(303);
        v.deleted = true;
        return ok();
      },
      'Video/getVideoDetailAPI': (p) => {
        const v = this.video(p.vid);
        if (!v) return fail(20032);
        v.view_count += 1;
        const g = this.game(v.gid);
        const u = this.user(v.uid);
        return ok({
          vid: v.vid, title: v.title, content: v.content, length: String(v.length), ctime: v.ctime,
          good_count: v.good_count, view_count: v.view_count, toid: '', cid: '', cl_id: '',
          short_url: this.site('/page/video.html?vid=' + v.vid), width: v.width, height: v.height, video: v.video,
          image: v.image, gid: v.gid, game: g ? g.title : '', game_star: g ? g.game_star : '', game_img: g ? g.image : '',
          player_nums: g ? this.gameItem(g).player_nums : 0,
          is_collect: p.uid && d.collections.get(String(p.uid))?.includes(v.vid) ? 1 : 0,
          user: {
            uid: u.uid, nickname: u.nickname, userface: u.userface, fans_count: this.fansOf(u.uid).length,
            signature: u.signature, rela: this.rela(p.uid, u.uid),
          },
        });
      },
      'VideoComment/getVideoCommentAPI': (p) => {
        if (!this.video(p.vid)) return fail(303);
        return ok([...d.comments.get(String(p.vid))].reverse().map((c) => this.commentItem(c)));
      },
      'VideoComment/commentAPI': (p) => {
        const v = this.video(p.vid);
        if (!v || !needUser(p) || !String(p.content || '').trim()) return fail(20053);
        d.comments.get(v.vid).push({
          id: String(d.counters.comment++), vid: v.vid, uid: String(p.uid), content: p.content, ctime: String(now()),
          touid: String(p.type) === '2' && p.touid ? String(p.touid) : '', tonickname: '',
        });
        this.addDynamic(p.uid, '2', v.vid, '评论了：' + p.content);
        return ok();
      },
      'Video/sendFollowerVideoAPI': (p) => {
        const v = this.video(p.vid);
        if (!v || !needUser(p)) return fail(20034);
        v.good_count += 1;
        this.addDynamic(p.uid, '2', v.vid, '送了一朵鲜花');
        return ok();
      },
      'Video/collectOrCancelCollectVideoAPI': (p) => {
        const v = this.video(p.vid);
        const list = d.collections.get(String(p.uid));
        if (!v || !list) return fail(p.type === 'cancel' ? 20031 : 20030);
        const at = list.indexOf(v.vid);
        if (p.type === 'cancel') {
          if (at === -1) return fail(20031);
          list.splice(at, 1);
        } else {
          if (at !== -1) return fail(20035);
          list.push(v.vid);
        }
        return ok();
      },
      'Other/getMyLike': (p) => {
        const list = d.collections.get(String(p.uid));
        if (!list) return fail(302);
        return ok(list.map((vid) => this.video(vid)).filter(Boolean).map((v) => this.collectionItem(v)));
      },
      'Other/getClassByOrder': () => ok(d.classes.map((c) => ({
        class_id: c.class_id, class_name: c.class_name,
        list: c.vids.slice(0, 4).map((vid) => this.video(vid)).filter(Boolean).map((v) => this.videoItem(v)),
      }))),
      'Other/getListByClass': (p) => {
        const c = d.classes.find((x) => x.class_id === Number(p.class_id));
        if (!c) return fail(10011);
        return ok(page(c.vids.map((vid) => this.video(vid)).filter(Boolean), p).map((v) => this.videoItem(v)));
      },
      'Other/getAdvc': () => ok(d.ads.map((x) => Object.assign({}, x, {
        link: x.link.startsWith('/') ? this.site(x.link) : x.link,
        login_link: x.login_link.startsWith('/') ? this.site(x.login_link) : x.login_link,
      }))),

      // Dynamics.
      'Owner/getOwnerDync': (p) => ok(page(d.dynamics.filter((x) => x.uid === String(p.uid)), p).map((x) => this.dynamicItem(x))),
      'Other/getMyDync': (p) => {
        const seen = (uid) => uid === String(p.uid) || this.follows(p.uid, uid);
        return ok(page(d.dynamics.filter((x) => seen(x.uid)), p).map((x) => this.dynamicItem(x)));
      },
      'Other/getOneDync': (p) => {
        const x = d.dynamics.find((y) => y.id === String(p.did));
        return x ? ok(this.dynamicItem(x)) : fail(10011);
      },
      'Other/commentDync': (p) => {
        const x = d.dynamics.find((y) => y.id === String(p.did));
        if (!x || !needUser(p) || !String(p.content || '').trim()) return fail(20053);
        const id = String(d.counters.dynamicComment++);
        x.comment.push({ id, uid: String(p.uid), content: p.content, create_date: String(now()), to_uid: p.to_uid && this.user(p.to_uid) ? String(p.to_uid) : '' });
        return ok(id);
      },
      'Other/deleteComment': (p) => {
        for (const x of d.dynamics) {
          const at = x.comment.findIndex((c) => c.id === String(p.id));
          if (at === -1) continue;
          if (x.comment[at].uid !== String(p.uid)) return fail(20055);
          x.comment.splice(at, 1);
          return ok();
        }
        return fail(20055);
      },

      // The sliced upload.
      'Video/uploadVideoTaskAPI': (p) => {
        if (!needUser(p)) return fail(302);
        if (!String(p.title || '').trim()) return fail(20066);
        const count = Number(p.count);
        const size = Number(p.size);
        if (!(count >= 1) || !(size >= 1) || Math.ceil(size / SLICE_SIZE) !== count) return fail(20062);
        const id = d.counters.task++;
        const dir = path.join(this.folder, 'tasks', String(id));
        fs.mkdirSync(dir, { recursive: true });
        this.tasks.set(id, {
          id, uid: String(p.uid), title: p.title, ccid: p.ccid || '', remark: p.remark || '', tag: p.tag || '',
          length: Number(p.length) || 0, size, count, width: Number(p.width) || 0, height: Number(p.height) || 0,
          ext: p.ext || 'mov', received: 0, bytes: 0, dir, vid: null,
        });
        return { code: 1, message: 'success', body: id };
      },
      'Video/uploadVideoAPI': (p, f) => {
        const task = this.tasks.get(Number(p.taskid));
        if (!task || task.uid !== String(p.uid)) return fail(20061);
        if (!f.file) return fail(20060);
        // Slices come one after the other, each a full slice but the last.
        const number = task.received + 1;
        const last = number === task.count;
        const expected = last ? task.size - SLICE_SIZE * (task.count - 1) : SLICE_SIZE;
        if (f.file.filename !== number + '.dat' || f.file.data.length !== expected) {
          this.log('upload', { taskid: task.id, refused: f.file.filename, bytes: f.file.data.length, expected });
          return fail(20063);
        }
        fs.writeFileSync(path.join(task.dir, number + '.dat'), f.file.data);
        task.received = number;
        task.bytes += f.file.data.length;
        return ok();
      },
      'Video/isUploadOverAPI': (p) => {
        const task = this.tasks.get(Number(p.taskid));
        if (!task || task.uid !== String(p.uid)) return fail(20061);
        if (task.received !== task.count || task.bytes !== task.size) return fail(20063);
        if (!task.vid) task.vid = this.finishUpload(task);
        return ok({ vid: Number(task.vid) });
      },
      'Video/uploadImageAPI': (p, f) => {
        const task = this.tasks.get(Number(p.taskid));
        if (!task || task.uid !== String(p.uid) || !task.vid || String(task.vid) !== String(p.vid)) return fail(20061);
        if (!f.file) return fail(20060);
        const name = 'thumb_' + task.vid + '.png';
        fs.writeFileSync(path.join(this.folder, 'upload', name), f.file.data);
        this.video(task.vid).image = '/upload/' + name;
        this.tasks.delete(task.id);
        fs.rmSync(task.dir, { recursive: true, force: true });
        return ok();
      },
      'Other/movToComp': (p) => (this.video(p.vid) ? ok() : fail(303)),
      'Video/cancelUploadAPI': (p) => {
        const task = this.tasks.get(Number(p.taskid));
        if (!task || task.uid !== String(p.uid)) return fail(20061);
        this.tasks.delete(task.id);
        fs.rmSync(task.dir, { recursive: true, force: true });
        return ok();
      },
    };
    this._actions = a;
    return a;
  }

  newUser(phone, password, nickname) {
    const uid = String(this.data.counters.user++);
    const u = {
      uid, zuno_no: String(880000 + Number(uid)), nickname, username: phone || 'user' + uid, phone, email: '', password,
      sex: '1', userface: '/media/head/10003.png', signature: '', address: '', job: '', company: '', qq: '', birthday: '',
      like: '', remark: '', photos: [], last_login_time: String(now()), last_login_location: '', create_time: String(now()),
      age: '', star: '', distance: 100, answers: false, openid: null,
    };
    this.data.users.push(u);
    this.data.follows.set(uid, new Set());
    this.data.played.set(uid, new Set());
    this.data.collections.set(uid, []);
    return u;
  }

  savePhoto(u, file, asHead) {
    const id = String(this.data.counters.photo++);
    const name = u.uid + '_' + id + '.jpg';
    fs.writeFileSync(path.join(this.folder, 'photo', name), file.data);
    const photo = { id, img_url: '/photo/' + name, is_userface: asHead ? 1 : 0, create_time: String(now()) };
    if (asHead) u.photos.forEach((x) => { x.is_userface = 0; });
    u.photos.push(photo);
    return photo;
  }

  // Joins the slices into the movie, lists it as the user's video and tells the followers.
  finishUpload(task) {
    const vid = String(this.data.counters.video++);
    const name = 'video_' + vid + '.' + (task.ext === 'mp4' ? 'mp4' : 'mov');
    const target = path.join(this.folder, 'upload', name);
    fs.writeFileSync(target, Buffer.alloc(0));
    for (let i = 1; i <= task.count; i++) fs.appendFileSync(target, fs.readFileSync(path.join(task.dir, i + '.dat')));
    const game = this.game(task.ccid) || this.data.games[0];
    this.data.videos.push({
      vid, uid: task.uid, gid: game.gid, title: task.title, content: task.remark, length: task.length,
      ctime: String(now()), view_count: 0, good_count: 0, width: task.width, height: task.height,
      video: '/upload/' + name, image: '/media/thumb/1.jpg', tags: task.tag,
    });
    this.data.played.get(task.uid)?.add(game.gid);
    this.addDynamic(task.uid, '1', vid, '上传了新视频');
    this.log('upload', { vid, uid: task.uid, bytes: task.bytes, title: task.title });
    return vid;
  }
}

module.exports = { Community, VERIFICATION_CODE };
