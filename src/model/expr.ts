// The evaluator behind every typed number: decimal commas, mixed fractions, unit words, degrees,
// parameters and a small arithmetic grammar, parsed by hand (no eval, no Function).

/** Function and constant names, matched in lower case. */
export const MATH_FNS = [
  'sqrt',
  'abs',
  'min',
  'max',
  'round',
  'floor',
  'ceil',
  'pi',
  'sin',
  'cos',
  'tan',
  'atan',
  'asin',
  'acos',
] as const;
type MathName = (typeof MATH_FNS)[number];
const MATH_SET: ReadonlySet<string> = new Set(MATH_FNS);

/** Length unit words in the order they are tried, with their millimetres. */
export const UNIT_MM: readonly (readonly [string, number])[] = [
  ['inch', 25.4],
  ['in', 25.4],
  ['"', 25.4],
  ['cm', 10],
  ['mm', 1],
];

export type Params = Readonly<Record<string, number>>;

const RAD = Math.PI / 180;

// Unit factors are put into the text as a private-use marker with an index, so that no number has to
// be printed and read back (a printed factor could take an exponent form that the grammar refuses).
const FACTOR_OPEN = '\uE000';
const FACTOR_CLOSE = '\uE001';
const MARKER_RE = /[\uE000\uE001]/;

function escapeRe(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/**
 * A word that follows a digit or a closing parenthesis, blanks between allowed. The word is matched
 * before the look back, so that the look back runs only where the word stands: put first, it would scan
 * back over every run of blanks from every position, which stalls on a long pasted text.
 */
function afterOperand(word: string, tail = ''): RegExp {
  return new RegExp(`(?:${word})(?<=[0-9)][ \\t]*(?:${word}))${tail}`, 'gi');
}

const UNIT_RES = UNIT_MM.map(([word, mm]) => [afterOperand(escapeRe(word), '(?![A-Za-z0-9_])'), mm] as const);
const DEGREE_RE = afterOperand('deg|°');

/**
 * A typed value as plain arithmetic: decimal commas become points, mixed fractions ("1 1/2") are summed,
 * unit words become markers of their factor to the target unit, and degree marks are dropped.
 */
function rewrite(text: string, targetMm: number, factors: number[]): string {
  let s = text.replace(/(\d),(\d)/g, '$1.$2');
  s = s.replace(/(?<![A-Za-z0-9_.])(\d+(?:\.\d+)?)[ \t]+(\d+)[ \t]*\/[ \t]*(\d+)/g, '($1+$2/$3)');
  for (const [re, mm] of UNIT_RES) {
    s = s.replace(re, () => {
      if (mm === targetMm) return '';
      factors.push(mm / targetMm);
      return `*${FACTOR_OPEN}${factors.length - 1}${FACTOR_CLOSE}`;
    });
  }
  s = s.replace(DEGREE_RE, '').replace(/°/g, '');
  return s.trim();
}

type Tok =
  | { t: 'num'; v: number; gap: boolean }
  | { t: 'name'; v: string; gap: boolean }
  | { t: 'op'; v: '+' | '-' | '*' | '/' | '^' | '(' | ')' | ','; gap: boolean };

const NUMBER_RE = /\d+(?:\.\d*)?|\.\d+/y;
const NAME_RE = /[A-Za-z_][A-Za-z0-9_]*/y;

/** A sticky match at `at`, without copying the rest of the text. */
function matchAt(re: RegExp, s: string, at: number): string | null {
  re.lastIndex = at;
  return re.exec(s)?.[0] ?? null;
}

/** Splits the rewritten text into tokens; null when a character is not allowed. */
function tokenize(s: string, factors: readonly number[]): Tok[] | null {
  const out: Tok[] = [];
  let i = 0;
  let gap = false;
  while (i < s.length) {
    const ch = s[i];
    if (ch === ' ' || ch === '\t') {
      gap = true;
      i++;
      continue;
    }
    const text = matchAt(NUMBER_RE, s, i);
    if (text !== null) {
      const intPart = text.split('.')[0];
      if (intPart.length > 1 && intPart[0] === '0') return null;
      out.push({ t: 'num', v: Number(text.endsWith('.') ? text.slice(0, -1) : text), gap });
      i += text.length;
    } else if (ch === FACTOR_OPEN) {
      const end = s.indexOf(FACTOR_CLOSE, i);
      if (end < 0) return null;
      out.push({ t: 'num', v: factors[Number(s.slice(i + 1, end))], gap });
      i = end + 1;
    } else {
      const name = matchAt(NAME_RE, s, i);
      if (name !== null) {
        out.push({ t: 'name', v: name, gap });
        i += name.length;
      } else if (ch === '*' && s[i + 1] === '*') {
        out.push({ t: 'op', v: '^', gap });
        i += 2;
      } else if ('+-*/^(),'.includes(ch)) {
        out.push({ t: 'op', v: ch as '+', gap });
        i++;
      } else {
        return null;
      }
    }
    gap = false;
  }
  return out;
}

class NoValue extends Error {}

function fail(): never {
  throw new NoValue();
}

function finite(v: number): number {
  return Number.isFinite(v) ? v : fail();
}

/** Sines of whole multiples of 30 degrees, exact, so that sin(30) is 0.5 and sin(180) is 0. */
const EXACT_SIN: Readonly<Record<number, number>> = {
  0: 0,
  30: 0.5,
  90: 1,
  150: 0.5,
  180: 0,
  210: -0.5,
  270: -1,
  330: -0.5,
};

function sinDeg(x: number): number {
  const r = ((x % 360) + 360) % 360;
  return EXACT_SIN[r] ?? Math.sin(x * RAD);
}

/** Tangent in degrees; at 90 and 270 degrees it has no value. */
function tanDeg(x: number): number {
  const r = ((x % 180) + 180) % 180;
  if (r === 90) return NaN;
  if (r === 0) return 0;
  if (r === 45) return 1;
  if (r === 135) return -1;
  return Math.tan(x * RAD);
}

/**
 * Rounds to the nearest integer, an exact half up. Adding 0.5 before flooring is off for values just
 * below a half (0.49999999999999994 + 0.5 is 1 in doubles) and for odd integers beyond 2^52.
 */
export function roundHalfUp(x: number): number {
  const f = Math.floor(x);
  return x - f >= 0.5 ? f + 1 : f;
}

const FUNCTIONS: Record<Exclude<MathName, 'pi'>, (args: number[]) => number> = {
  sqrt: (a) => Math.sqrt(a[0]),
  abs: (a) => Math.abs(a[0]),
  round: (a) => roundHalfUp(a[0]),
  floor: (a) => Math.floor(a[0]),
  ceil: (a) => Math.ceil(a[0]),
  min: (a) => Math.min(...a),
  max: (a) => Math.max(...a),
  sin: (a) => sinDeg(a[0]),
  cos: (a) => sinDeg(a[0] + 90),
  tan: (a) => tanDeg(a[0]),
  asin: (a) => Math.asin(a[0]) / RAD,
  acos: (a) => Math.acos(a[0]) / RAD,
  atan: (a) => Math.atan(a[0]) / RAD,
};

/** Deeper nesting than this (brackets, signs, powers) is no value rather than an exhausted stack. */
const MAX_DEPTH = 200;

/** Recursive descent over the tokens; every fault throws `NoValue`. */
class Parser {
  private i = 0;
  private depth = 0;
  constructor(
    private readonly toks: Tok[],
    private readonly params: Params,
  ) {}

  run(): number {
    const v = this.list();
    if (this.i !== this.toks.length) fail();
    return v;
  }

  private peekOp(): string | null {
    const t = this.toks[this.i];
    return t && t.t === 'op' ? t.v : null;
  }

  private take(op: string): boolean {
    if (this.peekOp() !== op) return false;
    this.i++;
    return true;
  }

  /** Runs one nested level of the grammar, refusing a text nested beyond `MAX_DEPTH`. */
  private nested(inner: () => number): number {
    if (++this.depth > MAX_DEPTH) fail();
    try {
      return inner();
    } finally {
      this.depth--;
    }
  }

  private list(): number {
    let v = this.expr();
    while (this.take(',')) v = this.expr();
    return v;
  }

  private expr(): number {
    let v = this.term();
    for (;;) {
      const op = this.peekOp();
      if (op !== '+' && op !== '-') return v;
      this.i++;
      const rhs = this.term();
      v = finite(op === '+' ? v + rhs : v - rhs);
    }
  }

  private term(): number {
    let v = this.factor();
    for (;;) {
      const op = this.peekOp();
      if (op !== '*' && op !== '/') return v;
      this.i++;
      const rhs = this.factor();
      v = finite(op === '*' ? v * rhs : v / rhs);
    }
  }

  /** A sign binds looser than a power, but a signed operand may not be a power's base. */
  private factor(): number {
    const op = this.peekOp();
    if (op !== '+' && op !== '-') return this.power();
    return this.signed(() => {
      const v = this.operand();
      if (this.peekOp() === '^') fail();
      return v;
    });
  }

  /** Signs in front of `inner`; the same sign twice without a blank between ("++", "--") is refused. */
  private signed(inner: () => number): number {
    const cur = this.toks[this.i];
    if (cur?.t !== 'op' || (cur.v !== '+' && cur.v !== '-')) return inner();
    const prev = this.toks[this.i - 1];
    if (prev && prev.t === 'op' && prev.v === cur.v && !cur.gap) fail();
    this.i++;
    const v = this.nested(() => this.signed(inner));
    return cur.v === '-' ? -v : v;
  }

  private power(): number {
    const base = this.operand();
    if (!this.take('^')) return base;
    return finite(
      Math.pow(
        base,
        this.nested(() => this.signed(() => this.power())),
      ),
    );
  }

  private operand(): number {
    const t = this.toks[this.i++];
    if (!t) fail();
    if (t.t === 'num') return t.v;
    if (t.t === 'op') {
      if (t.v !== '(') fail();
      const v = this.nested(() => this.list());
      if (!this.take(')')) fail();
      return v;
    }
    const key = t.v.toLowerCase();
    if (Object.prototype.hasOwnProperty.call(this.params, key)) return finite(this.params[key]);
    if (!MATH_SET.has(key)) fail();
    if (key === 'pi') {
      if (this.peekOp() === '(') fail();
      return Math.PI;
    }
    if (!this.take('(')) fail();
    const args: number[] = [];
    if (!this.take(')')) {
      args.push(this.nested(() => this.expr()));
      while (this.take(',')) args.push(this.nested(() => this.expr()));
      if (!this.take(')')) fail();
    }
    if (args.length === 0) fail();
    return finite(FUNCTIONS[key as Exclude<MathName, 'pi'>](args));
  }
}

/**
 * Value of a typed text, or null when it is no valid value. Plain numbers are in the target unit;
 * unit words convert into it (`targetMm` = millimetres per target unit: 1 for mm, 25.4 for inches).
 */
export function evalExpr(text: string, params: Params = {}, targetMm = 1): number | null {
  if (MARKER_RE.test(text)) return null;
  const factors: number[] = [];
  const s = rewrite(text, targetMm, factors);
  if (s === '') return null;
  const toks = tokenize(s, factors);
  if (!toks) return null;
  const lower: Record<string, number> = {};
  for (const [k, v] of Object.entries(params)) lower[k.toLowerCase()] = v;
  try {
    return finite(new Parser(toks, lower).run());
  } catch (e) {
    if (e instanceof NoValue) return null;
    throw e;
  }
}

/** The lower-case parameter names a text uses, in order, repeats kept, math names left out. */
export function exprRefs(text: string): string[] {
  const s = rewrite(text.replace(new RegExp(MARKER_RE.source, 'g'), ''), 1, []);
  const out: string[] = [];
  for (const m of s.matchAll(/[A-Za-z_][A-Za-z0-9_]*/g)) {
    const name = m[0].toLowerCase();
    if (!MATH_SET.has(name)) out.push(name);
  }
  return out;
}
