// Reading what a request carries: the API's action and query values from its address
// (".../index.php?s=API/Module/action&name=value"), a url-encoded form, or a multipart
// form with its files.
'use strict';

const LIMIT = 64 * 1024 * 1024;

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > LIMIT) {
        reject(new Error('request body too large'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

function parseMultipart(body, boundary) {
  const fields = {};
  const files = {};
  const delimiter = Buffer.from('--' + boundary);
  let start = body.indexOf(delimiter);
  while (start !== -1) {
    start += delimiter.length;
    if (body.slice(start, start + 2).toString() === '--') break;
    start += 2; // CRLF after the delimiter
    const next = body.indexOf(delimiter, start);
    if (next === -1) break;
    const part = body.slice(start, next - 2); // without the CRLF before the next delimiter
    const headerEnd = part.indexOf('\r\n\r\n');
    if (headerEnd !== -1) {
      const headers = part.slice(0, headerEnd).toString('utf8');
      const content = part.slice(headerEnd + 4);
      const name = /name="([^"]*)"/i.exec(headers);
      const filename = /filename="([^"]*)"/i.exec(headers);
      const type = /content-type:\s*([^\r\n]+)/i.exec(headers);
      if (name) {
        if (filename) files[name[1]] = { filename: filename[1], type: type ? type[1].trim() : '', data: content };
        else fields[name[1]] = content.toString('utf8');
      }
    }
    start = next;
  }
  return { fields, files };
}

// The action ("Video/getHotVideoAPI"), the values of the query and the form together (the
// form wins), and the files of a multipart form.
async function readRequest(req) {
  const url = new URL(req.url, 'http://localhost');
  const params = {};
  let action = null;
  for (const [name, value] of url.searchParams) {
    if (name === 's') {
      if (value.startsWith('API/')) action = value.slice(4);
      continue;
    }
    params[name] = value;
  }
  let files = {};
  if (req.method === 'POST') {
    const body = await readBody(req);
    const type = req.headers['content-type'] || '';
    const boundary = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(type);
    if (type.startsWith('multipart/form-data') && boundary) {
      const parsed = parseMultipart(body, boundary[1] || boundary[2]);
      Object.assign(params, parsed.fields);
      files = parsed.files;
    } else {
      for (const [name, value] of new URLSearchParams(body.toString('utf8'))) params[name] = value;
    }
  }
  return { path: url.pathname, action, params, files };
}

module.exports = { readRequest };
