// The sample community's media, made once into a folder with the ffmpeg command line and
// kept there for later runs: short H.264/AAC MP4 clips with a JPEG thumbnail each, head
// pictures, game icons and ad banners. Nothing of it is committed; a stamp file names the
// version of this generator, so that a changed generator makes the files anew.
'use strict';

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { CLIP_COUNT, CLIP_SECONDS } = require('./sample');

const VERSION = '1';
const FONTS = [
  '/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc',
  '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc',
];

function colour(index) {
  const palette = ['9A1A11', '1E88E5', '43A047', 'FB8C00', '8E24AA', '00897B', 'E53935', '3949AB', '6D4C41', 'C0CA33'];
  return '0x' + palette[index % palette.length];
}

// Text for drawtext inside a filter graph: its own quoting, then the graph's.
function quoteText(text) {
  return "'" + text.replace(/\\/g, '\\\\').replace(/'/g, "'\\''").replace(/:/g, '\\:') + "'";
}

function runFfmpeg(args, graph, folder) {
  const script = path.join(folder, '.graph.txt');
  fs.writeFileSync(script, graph);
  const result = spawnSync('ffmpeg', ['-nostdin', '-v', 'error', '-y', '-filter_complex_script', script, ...args], {
    cwd: folder, stdio: ['ignore', 'ignore', 'pipe'], timeout: 300000,
  });
  fs.rmSync(script, { force: true });
  if (result.error) throw new Error('ffmpeg could not run: ' + result.error.message);
  if (result.status !== 0) throw new Error('ffmpeg failed: ' + String(result.stderr).slice(0, 2000));
}

function makeClips(folder, font) {
  fs.mkdirSync(path.join(folder, 'video'), { recursive: true });
  fs.mkdirSync(path.join(folder, 'thumb'), { recursive: true });
  const lines = [];
  const args = [];
  for (let i = 1; i <= CLIP_COUNT; i++) {
    const label = font ? `,drawtext=fontfile=${font}:text=${quoteText('祖诺 ' + i)}:fontsize=30:fontcolor=white:box=1:boxcolor=black@0.4:x=12:y=12` : '';
    lines.push(`testsrc2=size=320x180:rate=24:duration=${CLIP_SECONDS},hue=h=${i * 29}${label},split[v${i}][s${i}]`);
    lines.push(`[s${i}]trim=start_frame=12:end_frame=13,setpts=PTS-STARTPTS[t${i}]`);
    lines.push(`sine=frequency=${220 + i * 55}:duration=${CLIP_SECONDS}:sample_rate=44100[a${i}]`);
    args.push('-map', `[v${i}]`, '-map', `[a${i}]`, '-c:v', 'libx264', '-preset', 'veryfast', '-profile:v', 'main',
      '-pix_fmt', 'yuv420p', '-c:a', 'aac', '-b:a', '64k', '-movflags', '+faststart', `video/${i}.mp4`);
    args.push('-map', `[t${i}]`, '-frames:v', '1', '-q:v', '4', `thumb/${i}.jpg`);
  }
  runFfmpeg(args, lines.join(';\n'), folder);
}

// One picture per entry: a coloured square with a character in the middle.
function makePictures(folder, font, pictures) {
  const lines = [];
  const args = [];
  pictures.forEach((p, i) => {
    fs.mkdirSync(path.join(folder, path.dirname(p.file)), { recursive: true });
    const size = Math.min(p.width, p.height);
    const text = font && p.text
      ? `,drawtext=fontfile=${font}:text=${quoteText(p.text)}:fontsize=${Math.round(size * 0.5)}:fontcolor=white:x=(w-tw)/2:y=(h-th)/2`
      : '';
    lines.push(`color=c=${p.colour}:size=${p.width}x${p.height}:duration=1${text}[p${i}]`);
    args.push('-map', `[p${i}]`, '-frames:v', '1', p.file);
  });
  runFfmpeg(args, lines.join(';\n'), folder);
}

// Makes the files unless the folder already holds this version of them. Returns true when
// the media are there, false (with the reason written to stderr) when ffmpeg is missing.
function ensureMedia(folder, sample) {
  // ffmpeg runs inside the folder and is handed the filter script by its full path: a
  // relative folder (scripts/run passes one) would otherwise be looked for below itself.
  folder = path.resolve(folder);
  const stamp = path.join(folder, '.generated-' + VERSION);
  if (fs.existsSync(stamp)) return true;
  const probe = spawnSync('ffmpeg', ['-version'], { stdio: 'ignore' });
  if (probe.error || probe.status !== 0) {
    process.stderr.write('community: ffmpeg is missing (scripts/setup installs it); the sample has no media\n');
    return false;
  }
  fs.mkdirSync(folder, { recursive: true });
  const font = FONTS.find((f) => fs.existsSync(f));
  const pictures = [];
  sample.users.forEach((u, i) => pictures.push({ file: `head/${u.uid}.png`, width: 120, height: 120, colour: colour(i), text: u.nickname.slice(0, 1) }));
  sample.games.forEach((g, i) => pictures.push({ file: `game/${g.gid}.png`, width: 114, height: 114, colour: colour(i + 3), text: g.title.slice(0, 2) }));
  sample.ads.forEach((a, i) => pictures.push({ file: `ad/${a.id}.jpg`, width: 640, height: 200, colour: colour(i + 5), text: a.name }));
  makeClips(folder, font);
  makePictures(folder, font, pictures);
  fs.writeFileSync(stamp, new Date().toISOString() + '\n');
  return true;
}

module.exports = { ensureMedia };
