import { describe, expect, it } from 'vitest';
import { counterText, dataText, encodedLength, percentEncode, requestText } from './askText';
import { buildAskUrl } from './askUrl';
import { chooseProvider, parseSearchEndpoints } from './searchEndpoints';

describe('request text and counter', () => {
  it('counts the encoded text with a space as one character', () => {
    const text = requestText('Analyze this data:', 'abc');
    expect(encodedLength(text)).toBe(29);
    expect(percentEncode(text)).toHaveLength(33);
  });

  it.each([
    [256, '256 / 2048 chars (13%)'],
    [1024, '1024 / 2048 chars (50%)'],
    [2048, '2048 / 2048 chars (100%)'],
    [2049, '2049 / 2048 chars (100%)'],
    [5000, '5000 / 2048 chars (100%)'],
    [0, '0 / 2048 chars (0%)'],
  ])('a count of %i reads %j', (count, text) => {
    expect(counterText(count)).toBe(text);
  });

  it.each([
    ['an object, one line per member in order', { a: 1, b: 2 }, 'a: 1\nb: 2'],
    ['an alert row in the order it came', {
      duplicates: '3', earliest_time: 't1', event_id: '7', latest_time: 't2', level_display_name: 'Error',
      log_name: 'System', message: 'm',
    }, 'duplicates: 3\nearliest_time: t1\nevent_id: 7\nlatest_time: t2\nlevel_display_name: Error\nlog_name: System\nmessage: m'],
    ['a text', '{"Rowid":1}', '{"Rowid":1}'],
    ['nothing', undefined, ''],
  ])('writes %s', (_case, data, text) => {
    expect(dataText(data)).toBe(text);
  });

  it('encodes half a surrogate pair as the replacement character instead of failing', () => {
    expect(percentEncode('a\uD800b')).toBe('a%EF%BF%BDb');
    expect(encodedLength('\uDC00')).toBe(9);
  });
});

describe('provider addresses', () => {
  const T = 'https://ask.example.test/search?q={query}';
  it.each<[string, string | undefined, string, ReturnType<typeof buildAskUrl>]>([
    ['blanks and line feeds', T, 'a b\nc', { url: 'https://ask.example.test/search?q=a%20b%0Ac' }],
    ['quotes, #, & and non-ASCII text', T, `say "hi" & 'bye' #1 é→日`,
      { url: "https://ask.example.test/search?q=say%20%22hi%22%20%26%20'bye'%20%231%20%C3%A9%E2%86%92%E6%97%A5" }],
    ['two places, the first filled', 'https://a.test/{query}?again={query}', 'x', { url: 'https://a.test/x?again=%7Bquery%7D' }],
    ['two places in the query', 'https://beta.example/s?q={query}&x={query}', 'a b', { url: 'https://beta.example/s?q=a%20b&x=%7Bquery%7D' }],
    ['what the parser leaves outside RFC 3986', 'https://a.test/?q={query}&p=|^`\\%zz#{f}', 'x',
      { url: 'https://a.test/?q=x&p=%7C%5E%60%5C%25zz#%7Bf%7D' }],
    ['a blank and non-ASCII text in the template', 'https://a.test/ä ö?q={query}', 'x', { url: 'https://a.test/%C3%A4%20%C3%B6?q=x' }],
    ['a template without a place, unchanged', 'https://a.test/ask', 'x', { url: 'https://a.test/ask' }],
    ['a dollar sign, taken literally', T, '$& $1', { url: 'https://ask.example.test/search?q=%24%26%20%241' }],
    ['no template', undefined, 'x', null],
    ['an empty template', '', 'x', null],
    ['javascript:', 'javascript:alert(1)//{query}', 'x', { refused: 'not an https address: javascript:alert(1)//x' }],
    ['http:', 'http://ask.example.test/?q={query}', 'x', { refused: 'not an https address: http://ask.example.test/?q=x' }],
    ['a file address', 'file:///etc/passwd?{query}', 'x', { refused: 'not an https address: file:///etc/passwd?x' }],
    ['a template that is not an address', 'search for {query}', 'x', { refused: 'not an address: search%20for%20x' }],
    ['a text that would end the host', 'https://{query}.example.test/', 'evil.test/#', { refused: expect.any(String) as unknown as string }],
  ])('%s', (_case, template, text, expected) => {
    const built = buildAskUrl(template, text);
    expect(built).toEqual(expected);
    if (built && 'url' in built) {
      expect(new URL(built.url).protocol).toBe('https:');
      // Only RFC 3986 characters, as the opener requires.
      expect(built.url).toMatch(/^(?:[A-Za-z0-9\-._~:/?#[\]@!$&'()*+,;=]|%[0-9A-F]{2})*$/);
    }
  });
});

describe('providers', () => {
  const stored = JSON.stringify({
    bing: { name: 'Bing', status: 'active', urlTemplate: 'https://b.test/?q={query}' },
    chat: { name: '', urlTemplate: 'https://c.test/{query}' },
  });

  it.each<[string, string | undefined, object[]]>([
    ['an object, member by member', stored, [
      { id: 'bing', name: 'Bing', status: 'active', urlTemplate: 'https://b.test/?q={query}' },
      { id: 'chat', name: 'chat', status: 'unknown', urlTemplate: 'https://c.test/{query}' },
    ]],
    ['an array, by position', '[{"name":"A"},{"urlTemplate":"https://x.test/{query}"}]', [
      { id: '0', name: 'A', status: 'unknown', urlTemplate: '' },
      { id: '1', name: '1', status: 'unknown', urlTemplate: 'https://x.test/{query}' },
    ]],
    ['the default', '{}', []],
    ['nothing stored', undefined, []],
    ['text that does not parse', '{oops', []],
    ['a value that is no list', '"text"', []],
    ['a member that is null', '{"a":{"name":"A"},"b":null}', []],
  ])('%s', (_case, text, providers) => {
    expect(parseSearchEndpoints(text)).toEqual(providers);
  });

  it('chooses the preferred provider, else the first', () => {
    const list = parseSearchEndpoints(stored);
    expect(chooseProvider(list, 'chat')?.id).toBe('chat');
    expect(chooseProvider(list, '{}')?.id).toBe('bing');
    expect(chooseProvider([], 'chat')).toBeUndefined();
  });
});
