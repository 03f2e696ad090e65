// Answers rewritten by rule, to try the client against a hostile or broken server. The rules
// come from the command line as one comma-separated list:
//   lists=N      every list of an answer's body (the body itself, or the lists directly in
//                it) grows to N items by repeating its items; an empty list stays empty
//   strings=N    every text of the body that is not a number or an address grows to N
//                characters, by repeating it
//   types        every field of the body's items and objects takes a value of the wrong
//                type (texts become numbers, numbers texts, objects lists, lists objects,
//                and true and false null); code, message and the body's own shape are kept
//   stall=S      every answer waits S seconds before it is sent
//   only=A|B     the rules apply only to these actions ("Video/getHotVideoAPI"); all when absent
//   skip=A|B     the rules apply to every action but these
// An answer is kept under the client's 4 MiB cap: when full copies would pass it, the repeated
// items lose their long texts (addresses mostly), and a list that still does not fit is cut
// short, which the caller's log says.
'use strict';

const CAP = 4 * 1024 * 1024 - 4096;

function parseRules(text) {
  const rules = { lists: 0, strings: 0, types: false, stall: 0, only: null, skip: new Set() };
  for (const part of String(text || '').split(',').filter(Boolean)) {
    const [name, value] = part.split('=');
    if (name === 'lists') rules.lists = Math.max(0, Number(value) || 0);
    else if (name === 'strings') rules.strings = Math.max(0, Number(value) || 0);
    else if (name === 'types') rules.types = true;
    else if (name === 'stall') rules.stall = Math.max(0, Number(value) || 0);
    else if (name === 'only') rules.only = new Set(String(value || '').split('|').filter(Boolean));
    else if (name === 'skip') rules.skip = new Set(String(value || '').split('|').filter(Boolean));
    else throw new Error('unknown rewrite rule ' + part);
  }
  return rules;
}

const isAddress = (text) => /^[a-z]+:\/\//i.test(text) || text.startsWith('/');
const isNumber = (text) => /^-?\d+(\.\d+)?$/.test(text);

function stretch(text, length) {
  if (!text || text.length >= length || isAddress(text) || isNumber(text)) return text;
  return text.repeat(Math.ceil(length / text.length)).slice(0, length);
}

function stretchAll(value, length) {
  if (typeof value === 'string') return stretch(value, length);
  if (Array.isArray(value)) return value.map((x) => stretchAll(x, length));
  if (value && typeof value === 'object') {
    const out = {};
    for (const [key, x] of Object.entries(value)) out[key] = stretchAll(x, length);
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
  const slims = new Map();
  const measure = (item) => {
    if (!sizes.has(item)) sizes.set(item, sizeOf(item) + 1);
    return sizes.get(item);
  };
  slots.forEach((slot, n) => {
    const list = empty[n];
    const total = Math.max(count, list.length);
    // When full copies would not fit, every copy is a slim one, so that the list still
    // reaches its length.
    const originals = list.reduce((sum, item) => sum + measure(item), 0);
    const slimCopies = list.length > 0 && (originals / list.length) * total > share;
    const out = [];
    let used = 0;
    for (let i = 0; i < total && list.length > 0; i++) {
      let item = list[i % list.length];
      if (slimCopies && i >= list.length) {
        if (!slims.has(item)) slims.set(item, slim(item));
        item = slims.get(item);
      }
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

function rewriteAnswer(answer, rules, note) {
  let body = answer.body;
  if (rules.strings > 0) body = stretchAll(body, rules.strings);
  if (rules.types) body = wrongTypes(body);
  const out = Object.assign({}, answer, { body });
  if (rules.lists <= 0) return out;
  const slots = [];
  if (Array.isArray(out.body)) {
    slots.push({ get: () => out.body, set: (x) => { out.body = x; } });
  } else if (out.body && typeof out.body === 'object') {
    out.body = Object.assign({}, out.body);
    for (const key of Object.keys(out.body)) {
      if (Array.isArray(out.body[key])) slots.push({ get: () => out.body[key], set: (x) => { out.body[key] = x; } });
    }
  }
  return growWithin(out, slots, rules.lists, note);
}

class Rewriter {
  constructor(text, note) {
    this.rules = parseRules(text);
    this.note = note || (() => {});
  }
  applies(action) {
    return (!this.rules.only || this.rules.only.has(action)) && !this.rules.skip.has(action);
  }
  // The answer as the rules make it.
  answer(action, answer) {
    if (!answer || !this.applies(action) || !('body' in answer)) return answer;
    return rewriteAnswer(answer, this.rules, this.note);
  }
  // Milliseconds to wait before the answer is sent.
  stallMs(action) {
    return this.applies(action) ? this.rules.stall * 1000 : 0;
  }
}

module.exports = { Rewriter, parseRules };
