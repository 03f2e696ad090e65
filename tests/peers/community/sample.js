// The sample community's starting state: users, games, videos, comments, dynamics,
// follows, played games, collections and ads, all in Chinese and the same on every run
// (a fixed seed), so that a test can name a user, a game or a video by its id.
//
// Media paths are relative ("/media/..."): the client puts its mediaBaseURL in front of
// them, and media.js makes the files they name.
'use strict';

// A small deterministic generator, so that the sample is the same on every run.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 4294967296;
  };
}

// The two accounts a person signs in with; neither answers chat messages by itself, so a
// message between them waits for the other's next sign-in.
const ACCOUNTS = [
  { phone: '13800000001', password: 'zun123456', nickname: '祖诺玩家' },
  { phone: '13800000002', password: 'zun123456', nickname: '小祖同学' },
];
// Every other user answers a chat message; the first of them is the one that a person
// finds at the top of the hot users.
const NICKNAMES = [
  '小祖助手', '跑酷少年', '消消乐达人', '飞车王', '三国小将', '像素猎人', '塔防大师', '音游少女',
  '钓鱼老王', '卡牌收藏家', '赛车手阿杰', '萌宠饲养员', '方块建筑师', '夜行侠', '弓箭手小美', '机甲驾驶员',
  '农场主人', '棋魂', '篮球小子', '足球先生', '冒险家', '魔法学徒', '忍者神龟迷', '星际旅人',
  '海盗船长', '厨神', '贪吃蛇', '泡泡龙', '连连看高手', '数独控', '桌游王', '糖果公主',
  '雪地摩托', '太空射手',
];
const CITIES = ['北京', '上海', '广州', '深圳', '杭州', '成都', '武汉', '南京', '西安', '重庆'];
const JOBS = ['学生', '程序员', '设计师', '教师', '医生', '销售', '自由职业', '工程师'];
const STARS = ['白羊座', '金牛座', '双子座', '巨蟹座', '狮子座', '处女座', '天秤座', '天蝎座', '射手座', '摩羯座', '水瓶座', '双鱼座'];
const SIGNATURES = [
  '每天都要开心地玩游戏', '录下每一个精彩瞬间', '高手在民间', '只玩不氪', '周末一起开黑吧',
  '慢慢来，比较快', '游戏是最好的放松', '欢迎来看我的视频',
];
const LIKES = ['跑酷、音乐', '策略游戏', '看视频、旅行', '电竞、篮球', '休闲小游戏', '动作冒险'];

const GAME_TITLES = [
  '天天跑酷', '消除星球', '极速飞车', '三国群英', '像素冒险', '塔防守卫', '节奏大师兄', '快乐钓鱼',
  '卡牌对决', '狂野赛道', '萌宠乐园', '方块世界', '暗夜忍者', '弓箭传说', '机甲风暴', '开心农场',
  '围棋宗师', '街头篮球', '绿茵足球', '迷宫探险', '魔法学院', '太空大战', '海盗之王', '美食街',
];
const GAME_ABOUT = [
  '一款轻松有趣的休闲游戏，随时随地都能玩上一局。',
  '考验反应和手速的动作游戏，和好友一起比拼高分。',
  '需要动脑的策略游戏，每一关都有新的挑战。',
];
const VIDEO_TITLES = [
  '第一次通关', '超神操作', '新手教学', '搞笑失误集锦', '极限挑战', '隐藏关卡', '速通记录', '高分攻略',
  '最强阵容', '一命通关', '五连胜', '逆风翻盘',
];
const VIDEO_CONTENTS = [
  '录了一段自己觉得不错的操作，大家看看。', '这一关卡了好久，终于过了！', '新手必看，少走弯路。',
  '笑死我了，手滑了好几次。', '欢迎在评论区交流心得。',
];
const COMMENTS = [
  '太厉害了！', '学到了，谢谢分享', '这操作我给满分', '哈哈哈笑死', '求更新下一关', '手速真快',
  '这游戏好玩吗？', '已关注，期待更多视频', '我也卡在这里了', '背景音乐是什么？',
];
const CLASS_NAMES = ['精彩推荐', '新手教学', '搞笑集锦'];

// How many distinct clips media.js makes; the videos take them in turn.
const CLIP_COUNT = 12;
const CLIP_SECONDS = 3;

function build(now) {
  const rand = random(20141215);
  const pick = (list) => list[Math.floor(rand() * list.length)];
  const ago = (seconds) => String(Math.floor(now - seconds));

  const users = [];
  const allNames = ACCOUNTS.map((a) => a.nickname).concat(NICKNAMES);
  allNames.forEach((nickname, index) => {
    const uid = String(10001 + index);
    const account = ACCOUNTS[index];
    users.push({
      uid,
      zuno_no: String(880000 + index * 7),
      nickname,
      username: account ? account.phone : 'user' + uid,
      phone: account ? account.phone : '139' + String(10000000 + index * 131).slice(0, 8),
      email: 'user' + uid + '@example.com',
      password: account ? account.password : 'sample' + uid,
      sex: index % 3 === 0 ? '2' : '1',
      userface: '/media/head/' + uid + '.png',
      signature: pick(SIGNATURES),
      address: pick(CITIES),
      job: pick(JOBS),
      company: '祖诺科技',
      qq: String(100000 + index * 97),
      birthday: '199' + (index % 10) + '-0' + (1 + (index % 9)) + '-1' + (index % 10),
      like: pick(LIKES),
      remark: '喜欢录游戏视频，欢迎交流。',
      photos: [],
      last_login_time: ago(3600 + index * 60),
      last_login_location: pick(CITIES),
      create_time: ago(86400 * (30 + index)),
      age: String(18 + (index % 15)),
      star: STARS[index % STARS.length],
      // Where the nearby players are: around one point, a few hundred metres apart.
      distance: 150 + index * 230,
      answers: !account,
      openid: null,
    });
  });

  const games = GAME_TITLES.map((title, index) => ({
    gid: String(index + 1),
    title,
    image: '/media/game/' + (index + 1) + '.png',
    game_star: String(3 + (index % 3)),
    about: GAME_ABOUT[index % GAME_ABOUT.length],
    version: '1.' + (index % 5) + '.' + (index % 3),
    filesize: (20 + index * 7) * 1024 * 1024 + 123456,
    lasttime: ago(86400 * (5 + index)),
    pinyin: 'game' + (index + 1),
    pkgname: 'com.example.game' + (index + 1),
    downloadcount: 1000 + index * 321,
  }));

  const videos = [];
  for (let index = 0; index < 36; index++) {
    const clip = (index % CLIP_COUNT) + 1;
    const game = games[index % 12];
    const author = users[2 + (index % (users.length - 2))];
    videos.push({
      vid: String(index + 1),
      uid: author.uid,
      gid: game.gid,
      title: game.title + ' ' + VIDEO_TITLES[index % VIDEO_TITLES.length],
      content: VIDEO_CONTENTS[index % VIDEO_CONTENTS.length],
      length: CLIP_SECONDS,
      ctime: ago(3600 * (2 + index * 5)),
      view_count: 50 + Math.floor(rand() * 900),
      good_count: Math.floor(rand() * 60),
      width: 320,
      height: 180,
      video: '/media/video/' + clip + '.mp4',
      image: '/media/thumb/' + clip + '.jpg',
      tags: '精彩,' + game.title,
    });
  }

  const follows = new Map(users.map((u) => [u.uid, new Set()]));
  const played = new Map(users.map((u) => [u.uid, new Set()]));
  const collections = new Map(users.map((u) => [u.uid, []]));
  users.forEach((user, index) => {
    for (let k = 1; k <= 4; k++) follows.get(user.uid).add(users[(index + k * 3) % users.length].uid);
    for (let k = 0; k < 3; k++) played.get(user.uid).add(games[(index + k * 5) % games.length].gid);
  });
  // The first account follows the answering helper and a few players, and plays five games.
  ['10003', '10004', '10005', '10006'].forEach((uid) => follows.get('10001').add(uid));
  ['1', '2', '3', '4', '5'].forEach((gid) => played.get('10001').add(gid));
  collections.get('10001').push('1', '5', '9');

  const comments = new Map(videos.map((v) => [v.vid, []]));
  let commentId = 1;
  videos.forEach((video, index) => {
    for (let k = 0; k < 2 + (index % 3); k++) {
      const writer = users[(index * 7 + k * 5) % users.length];
      comments.get(video.vid).push({
        id: String(commentId++), vid: video.vid, uid: writer.uid, content: COMMENTS[(index + k) % COMMENTS.length],
        ctime: ago(600 * (index + k + 1)), touid: '', tonickname: '',
      });
    }
  });

  const dynamics = [];
  let dynamicId = 1;
  let dynamicCommentId = 1;
  videos.forEach((video, index) => {
    const flower = index % 2 === 1;
    const actor = flower ? users[(index * 3) % users.length] : users.find((u) => u.uid === video.uid);
    const dynamic = {
      id: String(dynamicId++), uid: actor.uid, d_type: flower ? '2' : '1', vid: video.vid,
      content: flower ? '送了一朵鲜花' : '上传了新视频', create_time: ago(3000 * (index + 1)), comment: [],
    };
    for (let k = 0; k < index % 3; k++) {
      const writer = users[(index + k * 11) % users.length];
      dynamic.comment.push({
        id: String(dynamicCommentId++), uid: writer.uid, content: COMMENTS[(index * 2 + k) % COMMENTS.length],
        create_date: ago(1000 * (index + 1)), to_uid: '',
      });
    }
    dynamics.push(dynamic);
  });

  const classes = CLASS_NAMES.map((name, index) => ({
    class_id: index + 1,
    class_name: name,
    vids: videos.filter((v, k) => k % CLASS_NAMES.length === index).map((v) => v.vid),
  }));

  const ads = [
    { id: '1', needlogin: 0, login_link: '', type: '1', name: '跑酷大赛', attach_id: '', link: 'zun://search?keyword=%E8%B7%91%E9%85%B7', image: '/media/ad/1.jpg' },
    { id: '2', needlogin: 0, login_link: '', type: '2', name: '本周最佳视频', attach_id: '', link: 'zun://video?vid=3', image: '/media/ad/2.jpg' },
    { id: '3', needlogin: 1, login_link: '/page/activity.html?login=1', type: '3', name: '录屏抽奖活动', attach_id: '', link: '/page/activity.html', image: '/media/ad/3.jpg' },
  ];

  return {
    users, games, videos, follows, played, collections, comments, dynamics, classes, ads,
    counters: { comment: commentId, dynamic: dynamicId, dynamicComment: dynamicCommentId, video: videos.length + 1, user: users.length + 10001, photo: 1, task: 1 },
  };
}

module.exports = { build, ACCOUNTS, CLIP_COUNT, CLIP_SECONDS };
