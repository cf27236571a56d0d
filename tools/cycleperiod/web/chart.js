// The interactive cycle chart: the panels of the host's chart model, drawn
// with uPlot on one shared bar axis. Wheel zooms, drag pans, the overview
// below chooses a range, double-click shows every bar. Whatever the zoom,
// each panel gets at most two points per pixel column (the least and the
// greatest value under it), read from a min/max pyramid built once, so a
// million bars pan as smoothly as a thousand. Every colour and size comes
// from the chart's style in the model, as in the static charts.
(function () {
  'use strict';

  const model = JSON.parse(document.getElementById('chart-data').textContent);
  const bars = model.bars;
  const labels = model.time ? model.time.split('\n') : null;
  const palette = model.style.palette, metrics = model.style.metrics;
  const untrusted = model.untrusted || [];

  // ---- data: base64 little-endian float32 arrays -------------------------
  function decode(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return new Float32Array(bytes.buffer);
  }

  // Levels of blocks of 2^k bars, each with the least and greatest value
  // of its bars (NaN, a bar without a value, is left out; a block of such
  // bars holds +Infinity and -Infinity).
  function pyramid(values) {
    const levels = [];
    let min = values, max = values;
    while (min.length > 1) {
      const size = Math.ceil(min.length / 2);
      const nextMin = new Float32Array(size), nextMax = new Float32Array(size);
      for (let i = 0; i < size; i++) {
        const a = 2 * i, b = Math.min(a + 1, min.length - 1);
        let lo = Infinity, hi = -Infinity;
        if (min[a] < lo) lo = min[a];
        if (min[b] < lo) lo = min[b];
        if (max[a] > hi) hi = max[a];
        if (max[b] > hi) hi = max[b];
        nextMin[i] = lo;
        nextMax[i] = hi;
      }
      levels.push({ min: nextMin, max: nextMax });
      min = nextMin;
      max = nextMax;
    }
    return levels;
  }

  function makeTrack(spec) {
    const values = decode(spec.data);
    return { spec: spec, values: values, levels: pyramid(values) };
  }
  function trackOf(spec, values) {
    return { spec: spec, values: values, levels: pyramid(values), drawnOnly: true };
  }

  // The tracks a panel draws: a period drawn faded where not to be trusted
  // is two lines, plain over the trusted bars and faded over the others
  // (reaching the trusted bars on either side, so the line runs on); the
  // bars as they are stay for the read-out.
  function drawnTracks(spec) {
    const tracks = [];
    for (const s of spec.series) {
      const t = makeTrack(s);
      if (!s.faded) { tracks.push(t); continue; }
      const plain = new Float32Array(bars).fill(NaN), faded = new Float32Array(bars).fill(NaN);
      for (let b = 0; b < bars; b++) {
        const near = !trustedAt(b) || (b > 0 && !trustedAt(b - 1)) || (b + 1 < bars && !trustedAt(b + 1));
        if (trustedAt(b)) plain[b] = t.values[b];
        if (near) faded[b] = t.values[b];
      }
      t.spec = Object.assign({}, s, { role: 'hidden' });
      tracks.push(t, trackOf(Object.assign({}, s, { faded: false }), plain), trackOf(s, faded));
    }
    return tracks;
  }

  // ---- number and time labels --------------------------------------------
  function format(v) {
    if (v === undefined || Number.isNaN(v)) return '\u2014';
    if (!Number.isFinite(v)) return v > 0 ? '+\u221e' : '\u2212\u221e';
    const text = String(Number(v.toPrecision(7)));
    return /e/.test(text) ? text : text.replace(/^(-?\d+)/, (whole) => whole.replace(/\B(?=(\d{3})+(?!\d))/g, ','));
  }
  // Ticks of one axis with as many decimals each (100.00, 99.75), as the
  // static charts write them.
  function sameDecimals(values) {
    const texts = values.map(format);
    const decimals = Math.max(0, ...texts.map((t) => (/e/.test(t) ? 0 : (t.split('.')[1] || '').length)));
    return texts.map((t) => {
      if (/e/.test(t) || !decimals) return t;
      const [whole, fraction = ''] = t.split('.');
      return whole + '.' + fraction.padEnd(decimals, '0');
    });
  }
  // A value as the static chart's tags write it (value_text.cpp): commas
  // between thousands, a suffix from a million on, no needless decimal;
  // exponent form where the panel's ticks have it (decimals -1).
  function tagNumber(v, decimals) {
    if (v === undefined || Number.isNaN(v)) return '\u2014';
    if (!Number.isFinite(v)) return v > 0 ? '+\u221e' : '\u2212\u221e';
    const magnitude = Math.abs(v);
    if (decimals < 0) return v.toExponential(4);
    if (magnitude >= 1e15) return v.toExponential(3);
    if (magnitude >= 1e6 - 0.5) {
      let scaled = v / 1e6, k = 0;
      while (k < 2 && Math.abs(scaled) >= 999.95) { scaled /= 1e3; k++; }
      const a = Math.abs(scaled);
      return scaled.toFixed(a >= 100 ? 1 : a >= 10 ? 2 : 3) + ['M', 'B', 'T'][k];
    }
    if (decimals === 1 && Number.isInteger(v)) decimals = 0;
    const plain = magnitude.toFixed(decimals), dot = plain.indexOf('.');
    const whole = dot < 0 ? plain : plain.slice(0, dot);
    const sign = v < 0 && /[1-9]/.test(plain) ? '-' : '';
    return sign + whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',') + (dot < 0 ? '' : plain.slice(dot));
  }
  // A span of time as the static chart's tags write it.
  function durationText(seconds) {
    const unit = (size, name) => { const n = seconds / size; return n.toFixed(n < 9.95 ? 1 : 0) + ' ' + name; };
    if (seconds < 59.5) return unit(1, 's');
    if (seconds < 3600 - 30) return unit(60, 'min');
    if (seconds < 86400 - 1800) return unit(3600, 'h');
    return unit(86400, 'd');
  }
  // Whether a bar's cycle is to be trusted: none of the untrusted spans
  // (which start after the settling span) holds it.
  const untrustedBars = new Uint8Array(bars);
  for (let i = 0; i + 1 < untrusted.length; i += 2) untrustedBars.fill(1, untrusted[i], untrusted[i + 1]);
  function trustedAt(bar) {
    return untrustedBars[bar] !== 1;
  }
  function barLabel(bar) {
    if (bar < 0 || bar >= bars) return '';
    return labels ? labels[bar] : String(model.firstBar + bar + 1);
  }

  // The marks' wall times, each given from the one before.
  function wallsOf(steps) {
    const walls = new Array(steps.length);
    for (let i = 0, wall = 0; i < steps.length; i++) walls[i] = wall += steps[i];
    return walls;
  }

  // The bars where a calendar or clock unit changes (bit u of `changed`:
  // unit u, finest first), with the label of each, as the host found them.
  const marks = model.marks ? {
    bar: model.marks.bar, changed: model.marks.changed, wall: wallsOf(model.marks.wallSteps),
    label: model.marks.label.split('\n'),
  } : null;

  // The count of a unit's periods at a wall time, as time_axis.cpp counts
  // them: ticks every few periods go where it is a multiple of the step.
  function countOf(unit, wall) {
    const [kind, size] = model.marks.count[unit];
    const days = Math.floor(wall / 86400), date = new Date(days * 86400000);
    switch (kind) {
      case 0: return Math.floor((wall - days * 86400) / size);
      case 1: return date.getUTCDate() - 1;
      case 2: return Math.floor((days - 4) / 7);
      case 3: return Math.floor(date.getUTCMonth() / size);
      default: return Math.floor(date.getUTCFullYear() / size);
    }
  }
  function has(i, unit) { return (marks.changed[i] >>> unit) & 1; }

  function lowerBound(list, v) {
    let lo = 0, hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (list[mid] < v) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  // The ticks of the bars shown, [min, max], by the static charts' rule:
  // the first bar of each period of the finest unit that gives at most
  // `wanted` ticks (the coarsest, thinned, when none does; the unit below,
  // every few periods, when that gives under half the ticks wanted); round
  // bar numbers where the bars have no time stamps.
  function timeTicks(min, max, wanted) {
    if (marks) {
      const from = lowerBound(marks.bar, Math.ceil(min)), to = lowerBound(marks.bar, Math.floor(max) + 1);
      const counts = [];
      for (let i = from; i < to; i++) {
        for (let u = 0, c = marks.changed[i]; c; u++, c >>>= 1) counts[u] = (counts[u] || 0) + (c & 1);
      }
      const units = model.marks.units, count = (u) => counts[u] || 0;
      const every = (u) => Math.max(1, Math.ceil(count(u) / wanted));
      let unit = units - 1;
      for (let u = 0; u < units; u++) {
        if (count(u) <= wanted) { unit = u; break; }
      }
      let step = count(unit) > wanted ? every(unit) : 1;
      if (step === 1 && unit > 0 && unit - 1 !== model.marks.week && 2 * count(unit) < wanted && count(unit - 1) <= 3 * wanted) {
        unit -= 1;
        step = every(unit);
      }
      const ticks = [], names = [], at = [];
      // Ticks closer than the static charts' least room keep the one that
      // names the coarser unit.
      const room = model.marks.tickRoom * (Math.floor(max) - Math.ceil(min) + 1) / wanted;
      const coarsest = (i) => 31 - Math.clz32(marks.changed[i]);
      for (let i = from; i < to; i++) {
        if (!has(i, unit)) continue;
        const count = countOf(unit, marks.wall[i]);
        if (((count % step) + step) % step !== 0) continue;
        const last = at.length - 1;
        if (last >= 0 && marks.bar[i] - ticks[last] < room) {
          if (coarsest(i) > coarsest(at[last])) {
            ticks[last] = marks.bar[i];
            names[last] = marks.label[i];
            at[last] = i;
          }
          continue;
        }
        ticks.push(marks.bar[i]);
        names.push(marks.label[i]);
        at.push(i);
      }
      // The year, and the date, named once where no tick names them.
      const day = model.marks.day, year = model.marks.year;
      if (!at.some((i) => has(i, year))) {
        const k = at.findIndex((i) => has(i, day));
        if (k >= 0) {
          names[k] += ' ' + new Date(Math.floor(marks.wall[at[k]] / 86400) * 86400000).getUTCFullYear();
        } else if (at.length > 0) {
          const date = new Date(Math.floor(marks.wall[at[0]] / 86400) * 86400000);
          names[0] = model.marks.months[date.getUTCMonth()] + ' ' + date.getUTCDate() + ' ' + names[0];
        }
      }
      return { ticks: ticks, labels: names, unit: unit, step: step };
    }
    // Every round number of bars (1, 2, 2.5 or 5 times a power of ten), at
    // most eight.
    const rough = Math.max(1, max - min) / Math.min(8, wanted), magnitude = Math.pow(10, Math.floor(Math.log10(rough)));
    const step = Math.max(1, [1, 2, 2.5, 5, 10].map((m) => m * magnitude).find((s) => s >= rough));
    const ticks = [];
    for (let k = Math.ceil(Math.max(0, min) / step); k * step < max + 0.5; k++) ticks.push(Math.floor(k * step));
    return { ticks: ticks, labels: ticks.map(barLabel) };
  }

  function wantedTimeTicks(u) {
    return Math.max(2, Math.floor(u.bbox.width / devicePixelRatio / metrics.timeLabelPixels));
  }

  // 3 to 7 ticks at multiples of 1, 2, 2.5 or 5 times a power of ten,
  // as near `wanted` as those steps allow.
  function roundTicks(min, max, wanted) {
    if (!(max > min)) return [min];
    const target = Math.min(7, Math.max(3, wanted));
    const around = Math.pow(10, Math.floor(Math.log10(max - min)));
    let best = null;
    for (const power of [around / 100, around / 10, around, around * 10]) {
      for (const m of [1, 2, 2.5, 5]) {
        const step = m * power, count = Math.floor(max / step) - Math.ceil(min / step) + 1;
        if (count < 3 || count > 7) continue;
        if (!best || Math.abs(count - target) < best.distance) best = { step: step, distance: Math.abs(count - target) };
      }
    }
    const step = best ? best.step : (max - min) / 4;
    const ticks = [];
    for (let k = Math.ceil(min / step); k <= Math.floor(max / step); k++) ticks.push(Number((k * step).toPrecision(12)));
    return ticks;
  }

  // Ticks of a logarithmic axis: 1, 2 and 5 times the powers of ten in
  // [min, max] (powers of ten alone when too many); round ticks within a
  // decade.
  function logTicks(min, max, wanted) {
    if (!(min > 0) || max / min < 10) return roundTicks(min, max, wanted);
    const ticks = [];
    const first = Math.floor(Math.log10(min)), last = Math.ceil(Math.log10(max));
    const multiples = 3 * (last - first) <= 7 ? [1, 2, 5] : [1];
    const every = Math.max(1, Math.ceil((last - first) / 7));
    for (let k = first; k <= last; k += every) {
      for (const m of multiples) {
        const v = Number((m * Math.pow(10, k)).toPrecision(12));
        if (v >= min && v <= max) ticks.push(v);
      }
    }
    return ticks;
  }

  // Every other tick dropped until the labels are apart, as the static
  // charts do on a low panel.
  function spaced(u, ticks) {
    const crowded = (list) => list.some((v, i) => i > 0 &&
      Math.abs(u.valToPos(v, 'y') - u.valToPos(list[i - 1], 'y')) < metrics.fontSize + 2);
    while (ticks.length > 1 && crowded(ticks)) ticks = ticks.filter((v, i) => i % 2 === 0);
    return ticks;
  }

  // ---- decimation --------------------------------------------------------
  // The visible bars [from, to] over `columns` pixel columns: x positions
  // and, per track, the values to draw. A line gets its column's least
  // and greatest value; the edges of a band get their greatest (upper) or
  // least (lower) value twice. Where a column has a bar per pixel or
  // fewer, the bars are drawn as they are.
  function decimate(tracks, from, to, columns, range) {
    const drawable = drawableIn(range);
    const first = Math.max(0, Math.floor(from)), last = Math.min(bars - 1, Math.ceil(to));
    const count = last - first + 1;
    if (count <= 0) return { x: [], ys: tracks.map(() => []), exact: true };
    const perColumn = count / Math.max(1, columns);
    if (perColumn <= 2) {
      const x = new Array(count);
      for (let i = 0; i < count; i++) x[i] = first + i;
      const ys = tracks.map((t) => {
        const out = new Array(count);
        for (let i = 0; i < count; i++) out[i] = drawable(t.values[first + i]);
        return out;
      });
      return { x: x, ys: ys, exact: true };
    }
    const level = Math.min(Math.floor(Math.log2(perColumn)) - 1, tracks[0].levels.length - 1);
    const block = Math.pow(2, level + 1);
    const x = [], ys = tracks.map(() => []);
    for (let c = 0; c < columns; c++) {
      const start = first + Math.floor(c * perColumn), end = Math.min(last, first + Math.floor((c + 1) * perColumn) - 1);
      if (end < start) continue;
      x.push(start, start + (end - start) / 2 + 0.25);
      tracks.forEach((t, k) => {
        let lo = Infinity, hi = -Infinity;
        // Whole blocks inside the column, bars one by one at its edges.
        // Each step takes the largest aligned block that fits, so a column
        // costs a few steps at any zoom.
        let b = start;
        const raw = t.values;
        while (b <= end) {
          let size = block, k = level;
          while (size > 1 && (b % size !== 0 || b + size - 1 > end)) {
            size /= 2;
            k--;
          }
          if (size === 1) {
            const v = raw[b];
            if (v < lo) lo = v;
            if (v > hi) hi = v;
          } else {
            const lv = t.levels[k], i = b / size;
            if (lv.min[i] < lo) lo = lv.min[i];
            if (lv.max[i] > hi) hi = lv.max[i];
          }
          b += size;
        }
        const none = lo > hi;
        const role = t.spec.role;
        const a = none ? null : drawable(role === 'upper' ? hi : lo);
        const z = none ? null : drawable(role === 'lower' ? lo : hi);
        ys[k].push(a, z);
      });
    }
    return { x: x, ys: ys, exact: false };
  }

  // uPlot draws numbers; an infinity becomes a value a little past the
  // panel's range, so that the line runs off its edge, where a marker notes
  // it (a value far past it would leave the canvas nothing to draw).
  function drawableIn(range) {
    const past = range ? (range[1] - range[0]) * 0.1 : 0;
    const top = range ? range[1] + past : Number.MAX_VALUE, bottom = range ? range[0] - past : -Number.MAX_VALUE;
    return (v) => {
      if (Number.isNaN(v)) return null;
      if (v === Infinity) return top;
      if (v === -Infinity) return bottom;
      return v;
    };
  }

  // ---- state shared by the panels ---------------------------------------
  const view = { min: -0.5, max: bars - 0.5 };
  const plots = [];
  const container = document.getElementById('panels');

  function plotWidth() {
    return Math.max(320, container.clientWidth);
  }

  function candlesShown(u) {
    return model.candles && u.bbox.width / devicePixelRatio / (view.max - view.min) >= metrics.candlePixels;
  }

  function setView(min, max) {
    const span = Math.min(bars, Math.max(Math.min(bars, 10), max - min));
    if (min < -0.5) min = -0.5;
    if (min + span > bars - 0.5) min = bars - 0.5 - span;
    if (min < -0.5) min = -0.5;
    view.min = min;
    view.max = min + span;
    for (const p of plots) refresh(p);
    alignLabels();
    if (overview) overview.redraw(false);
    window.cycleChart.range = [view.min, view.max];
  }

  function refresh(p) {
    const u = p.plot;
    const columns = Math.max(1, Math.round(u.bbox.width / devicePixelRatio));
    const d = decimate(p.tracks, view.min, view.max, columns, p.range);
    p.exact = d.exact;
    u.batch(() => {
      u.setData([d.x].concat(d.ys), false);
      u.setScale('x', { min: view.min, max: view.max });
    });
  }

  // ---- drawing helpers run inside uPlot's hooks --------------------------
  function shade(u, from, to, color) {
    const left = Math.max(u.bbox.left, u.valToPos(from - 0.5, 'x', true));
    const right = Math.min(u.bbox.left + u.bbox.width, u.valToPos(to - 0.5, 'x', true));
    if (right <= left) return;
    u.ctx.fillStyle = color;
    u.ctx.fillRect(left, u.bbox.top, right - left, u.bbox.height);
  }

  // Under the lines, as in the static charts: the warm-up, the settling
  // span and, on the period panels, the bars whose cycle is not trusted
  // (at least a pixel each, so that a lone bar stays in sight).
  function drawSpans(u, p) {
    u.ctx.fillStyle = palette.plot;
    u.ctx.fillRect(u.bbox.left, u.bbox.top, u.bbox.width, u.bbox.height);
    if (model.warmUp) shade(u, model.warmUp[0], model.warmUp[1], palette.warmUp);
    if (model.settling) shade(u, model.settling[0], model.settling[1], palette.settling);
    if (!p.spec.untrustedShaded) return;
    const first = Math.max(0, lowerBound(untrustedEnds, view.min - 0.5) - 1);
    for (let i = first; i < untrusted.length / 2; i++) {
      const from = untrusted[2 * i], to = untrusted[2 * i + 1];
      if (from - 0.5 > view.max) break;
      shade(u, from, Math.max(to, from + (view.max - view.min) / u.bbox.width), palette.untrusted);
    }
  }
  const untrustedEnds = [];
  for (let i = 1; i < untrusted.length; i += 2) untrustedEnds.push(untrusted[i]);

  // Levels across a panel (the trust threshold), labelled at the left.
  function drawLevels(u, p) {
    const ctx = u.ctx;
    for (const level of p.spec.levels || []) {
      const y = Math.round(u.valToPos(level.value, 'y', true)) + 0.5;
      if (y < u.bbox.top || y > u.bbox.top + u.bbox.height) continue;
      ctx.save();
      ctx.strokeStyle = ctx.fillStyle = level.color;
      ctx.lineWidth = devicePixelRatio;
      ctx.setLineDash([6 * devicePixelRatio, 4 * devicePixelRatio]);
      ctx.beginPath();
      ctx.moveTo(u.bbox.left, y);
      ctx.lineTo(u.bbox.left + u.bbox.width, y);
      ctx.stroke();
      ctx.font = (metrics.fontSize * devicePixelRatio) + 'px ' + model.style.fontFamily;
      ctx.textAlign = 'left';
      ctx.textBaseline = 'alphabetic';
      // Above the line, on a halo of the plot's colour, as in the static
      // charts: below it where the plot has no room above, and left out
      // where it has room on neither side.
      const size = metrics.fontSize * devicePixelRatio, gap = 4 * devicePixelRatio;
      let base = y - gap;
      if (y - gap - size < u.bbox.top) base = y + gap + 1.25 * size <= u.bbox.top + u.bbox.height ? y + gap + size : null;
      if (base !== null) {
        ctx.setLineDash([]);
        ctx.strokeStyle = palette.plot;
        ctx.lineWidth = 3 * devicePixelRatio;
        ctx.strokeText(level.label, u.bbox.left + 6 * devicePixelRatio, base);
        ctx.fillText(level.label, u.bbox.left + 6 * devicePixelRatio, base);
      }
      ctx.restore();
    }
  }

  // Each series' newest value in a box of its colour, right of the panel;
  // what qualifies it (its time, "not trusted") in pale boxes below.
  function drawLastValues(u, p) {
    const ctx = u.ctx, r = devicePixelRatio;
    ctx.save();
    ctx.setLineDash([]);
    ctx.globalAlpha = 1;
    ctx.font = ((metrics.fontSize - 1) * r) + 'px ' + model.style.fontFamily;
    ctx.textBaseline = 'middle';
    ctx.textAlign = 'left';
    const x = u.bbox.left + u.bbox.width + 2 * r;
    const box = (text, top, fill, ink, stroke) => {
      const width = Math.min((model.right - 4) * r, ctx.measureText(text).width + 8 * r);
      ctx.fillStyle = fill;
      ctx.fillRect(x, top, width, 16 * r);
      if (stroke) {
        ctx.strokeStyle = stroke;
        ctx.lineWidth = r;
        ctx.strokeRect(x + 0.5, top + 0.5, width - 1, 16 * r - 1);
      }
      ctx.fillStyle = ink;
      ctx.fillText(text, x + 4 * r, top + 8 * r, width - 8 * r);
    };
    for (const last of p.spec.lastValues || []) {
      const y = Math.min(u.bbox.top + u.bbox.height, Math.max(u.bbox.top, u.valToPos(last.value, 'y', true)));
      box(last.label, y - 8 * r, last.color, palette.background, null);
      // Below the tag, or above it where they would leave the panel.
      const notes = last.notes || [], bottom = u.bbox.top + u.bbox.height;
      const first = y + (9 + 17 * notes.length) * r <= bottom + 4 * r ? y + 9 * r : y - (9 + 17 * notes.length) * r;
      notes.forEach((note, i) => box(note, first + 17 * i * r, palette.background, palette.text, last.color));
    }
    ctx.restore();
  }

  // A small triangle at the top or bottom edge of every column with values
  // past the panel's range.
  function drawClipMarkers(u, p) {
    if (!p.range) return;
    const [lo, hi] = p.range;
    const ctx = u.ctx, r = 3.5 * devicePixelRatio;
    const top = u.bbox.top, bottom = u.bbox.top + u.bbox.height;
    const x = u.data[0];
    let lastAbove = -Infinity, lastBelow = -Infinity;
    ctx.fillStyle = palette.clip;
    for (let k = 1; k < u.data.length; k++) {
      const ys = u.data[k];
      for (let i = 0; i < x.length; i++) {
        const v = ys[i];
        if (v == null || (v <= hi && v >= lo)) continue;
        const px = u.valToPos(x[i], 'x', true);
        if (px < u.bbox.left || px > u.bbox.left + u.bbox.width) continue;
        if (v > hi && px - lastAbove >= 2 * r) {
          ctx.beginPath();
          ctx.moveTo(px - r, top + r * 1.6);
          ctx.lineTo(px + r, top + r * 1.6);
          ctx.lineTo(px, top);
          ctx.fill();
          lastAbove = px;
        } else if (v < lo && px - lastBelow >= 2 * r) {
          ctx.beginPath();
          ctx.moveTo(px - r, bottom - r * 1.6);
          ctx.lineTo(px + r, bottom - r * 1.6);
          ctx.lineTo(px, bottom);
          ctx.fill();
          lastBelow = px;
        }
      }
    }
  }

  function drawCandles(u, p) {
    if (!candlesShown(u)) return;
    const t = p.byName;
    const ctx = u.ctx;
    const from = Math.max(0, Math.floor(view.min)), to = Math.min(bars - 1, Math.ceil(view.max));
    const half = Math.max(1, Math.floor((u.bbox.width / (view.max - view.min)) * 0.35));
    ctx.save();
    ctx.beginPath();
    ctx.rect(u.bbox.left, u.bbox.top, u.bbox.width, u.bbox.height);
    ctx.clip();
    for (let b = from; b <= to; b++) {
      const open = t.open.values[b], close = t.close.values[b];
      const high = t.high.values[b], low = t.low.values[b];
      if (![open, close, high, low].every(Number.isFinite)) continue;
      const x = Math.round(u.valToPos(b, 'x', true));
      const up = close >= open;
      ctx.strokeStyle = ctx.fillStyle = up ? palette.rising : palette.falling;
      ctx.lineWidth = Math.max(1, devicePixelRatio);
      ctx.beginPath();
      ctx.moveTo(x + 0.5, u.valToPos(high, 'y', true));
      ctx.lineTo(x + 0.5, u.valToPos(low, 'y', true));
      ctx.stroke();
      const y1 = u.valToPos(Math.max(open, close), 'y', true), y2 = u.valToPos(Math.min(open, close), 'y', true);
      // Rising bodies hollow, falling ones filled, as in the static charts.
      if (up) {
        ctx.fillStyle = palette.plot;
        ctx.fillRect(x - half + 0.5, y1, 2 * half, Math.max(1, y2 - y1));
        ctx.strokeRect(x - half + 0.5, y1, 2 * half, Math.max(1, y2 - y1));
      } else {
        ctx.fillRect(x - half + 0.5, y1, 2 * half, Math.max(1, y2 - y1));
      }
    }
    ctx.restore();
  }

  // ---- panels ------------------------------------------------------------
  // The bar under the cursor of a panel (the panels share one cursor).
  function barAt(u) {
    const left = u.cursor.left;
    if (left == null || left < 0) return null;
    return Math.max(0, Math.min(bars - 1, Math.round(u.posToVal(left, 'x'))));
  }

  // ---- the read-out: the values of one bar, in one place ---------------
  // The bar under the pointer, or the newest bar when the pointer is away.
  const readout = document.getElementById('readout');
  let readoutBar = -1;
  function showReadout(bar) {
    if (bar == null) bar = bars - 1;
    if (bar === readoutBar || bars === 0) return;
    readoutBar = bar;
    readout.textContent = '';
    const when = document.createElement('span');
    when.className = 'when';
    when.textContent = (labels ? '' : 'bar ') + barLabel(bar);
    readout.appendChild(when);
    const add = (text, color) => {
      const item = document.createElement('span');
      if (color) {
        const swatch = document.createElement('i');
        swatch.style.background = color;
        item.appendChild(swatch);
      }
      item.appendChild(document.createTextNode(text));
      readout.appendChild(item);
    };
    for (const p of plots) {
      const value = (t) => tagNumber(t.values[bar], p.spec.decimals);
      if (p.spec.kind === 'price') {
        // Open, high, low, close; the median where there are no candlesticks.
        const names = p.byName.open ? ['open', 'high', 'low', 'close'] : ['high', 'low', 'median'];
        for (const name of names) {
          const t = p.byName[name];
          if (t) add(name + ' ' + value(t), t.spec.role === 'line' ? t.spec.color : palette.band);
        }
        continue;
      }
      for (const t of p.tracks) {
        if (t.drawnOnly) continue;
        let text = t.spec.label + ' ' + value(t);
        const v = t.values[bar];
        if (p.spec.period && Number.isFinite(v)) {
          // At the longest period the measure gives, the cycle is that long or longer.
          if (v >= model.longestCycle - 0.5) text = t.spec.label + ' \u2265 ' + tagNumber(model.longestCycle, 0);
          text += ' bars';
          if (model.barSeconds) text += ' \u2248 ' + durationText(v * model.barSeconds);
        }
        add(text, t.spec.color);
      }
    }
    // The trust state of the bar, where the chart shades it.
    if (model.untrusted) {
      const inSpan = (span) => span && bar >= span[0] && bar < span[1];
      add(inSpan(model.warmUp) ? 'warm-up: no value'
        : inSpan(model.settling) ? 'settling: no cycle yet'
        : trustedAt(bar) ? 'cycle trusted'
        : 'cycle not to be trusted' + (/trusted/.test(model.untrustedReason) ? '' : ' (' + model.untrustedReason + ')'), null);
      readout.lastChild.className = 'trust';
    }
  }

  // The legend above a panel, as in the static charts.
  function legendOf(spec, legend) {
    const row = document.createElement('div');
    row.className = 'legend';
    for (const entry of legend || []) {
      const item = document.createElement('span');
      const swatch = document.createElement('i');
      swatch.className = entry.swatch;
      if (entry.swatch === 'hollow' || entry.swatch === 'dashed') swatch.style.borderColor = entry.color;
      else swatch.style.background = entry.color;
      item.appendChild(swatch);
      item.appendChild(document.createTextNode(entry.name));
      row.appendChild(item);
    }
    if (spec.note) {
      const note = document.createElement('span');
      note.className = 'note';
      note.style.color = palette.clip;
      note.textContent = spec.note;
      row.appendChild(note);
    }
    return row;
  }

  // The room left of the plots for the value labels: the widest label that
  // any panel draws, measured, so that every label fits and the panels'
  // plots line up (alignLabels redraws them when it changes).
  const labelWidths = [];
  const measure = document.createElement('canvas').getContext('2d');
  let alignedRoom = 0;
  function labelRoom(index, values, font) {
    if (values) {
      measure.font = font;
      labelWidths[index] = Math.max(0, ...values.map((v) => (v ? measure.measureText(v).width : 0)));
    }
    return Math.max(64, Math.ceil(Math.max(0, ...labelWidths.filter((w) => w !== undefined))) + 24);
  }
  function alignLabels() {
    const room = labelRoom(-1, null);
    if (room === alignedRoom) return;
    alignedRoom = room;
    for (const p of plots) p.plot.redraw(false, true);
  }

  function makePanel(spec) {
    const p = { spec: spec, tracks: drawnTracks(spec), range: spec.range || null, byName: {} };
    p.tracks.forEach((t) => { if (!t.drawnOnly) p.byName[t.spec.name] = t; });
    const linear = uPlot.paths.linear();
    const series = [{}];
    p.tracks.forEach((t) => {
      const s = t.spec;
      series.push({
        label: s.label,
        stroke: s.color,
        width: s.role === 'line' ? metrics.lineWidth : 1,
        dash: s.faded ? [4, 3] : undefined,
        alpha: s.faded ? 0.55 : 1,
        points: { show: false },
        spanGaps: false,
        paths: (u, si, i0, i1) => {
          if (s.role === 'hidden') return null;
          if (p.spec.kind === 'price' && candlesShown(u)) return null;
          return linear(u, si, i0, i1);
        },
      });
    });
    const bands = [];
    const upper = p.tracks.findIndex((t) => t.spec.role === 'upper');
    const lower = p.tracks.findIndex((t) => t.spec.role === 'lower');
    if (upper >= 0 && lower >= 0) bands.push({ series: [upper + 1, lower + 1], fill: palette.band });

    // The model's ticks while the panel shows the model's range; round
    // ticks of the range shown once a zoom refits the price.
    const modelRange = () => !!p.range && (spec.kind !== 'price' || (view.min <= -0.5 && view.max >= bars - 0.5));
    const font = metrics.fontSize + 'px ' + model.style.fontFamily;
    const index = plots.length;
    const yAxis = {
      size: (u, values) => labelRoom(index, values, font),
      font: font,
      stroke: palette.axisText,
      grid: { stroke: palette.grid, width: 1 },
      ticks: { stroke: palette.frame, width: 1 },
      splits: (u, ai, min, max) => spaced(u, modelRange() && spec.ticks ? spec.ticks
        : (spec.log ? logTicks : roundTicks)(min, max, Math.max(3, Math.floor(u.bbox.height / devicePixelRatio / metrics.valueTickPixels)))),
      values: (u, splits) => {
        const own = spec.log ? splits.map(format) : sameDecimals(splits);
        return splits.map((v, k) => {
          const i = modelRange() && spec.tickLabels ? spec.ticks.indexOf(v) : -1;
          return i >= 0 ? spec.tickLabels[i] : own[k];
        });
      },
    };
    // A time axis under every panel, so that dates are in view at any scroll.
    const xAxis = {
      font: font,
      stroke: palette.axisText,
      grid: { stroke: palette.grid, width: 1 },
      ticks: { stroke: palette.frame, width: 1 },
      splits: (u, ai, min, max) => timeTicks(min, max, wantedTimeTicks(u)).ticks,
      values: (u, splits) => {
        const t = timeTicks(u.scales.x.min, u.scales.x.max, wantedTimeTicks(u));
        return splits.map((b) => { const i = t.ticks.indexOf(b); return i >= 0 ? t.labels[i] : barLabel(b); });
      },
      size: 28,
    };

    const opts = {
      width: plotWidth(),
      height: spec.height,
      padding: [8, model.right, 0, 0],
      series: series,
      bands: bands,
      scales: {
        x: { time: false, auto: false },
        y: {
          auto: !p.range || spec.kind === 'price',
          distr: spec.log ? 3 : 1,
          range: (u, dataMin, dataMax) => {
            if (modelRange()) return p.range.slice();
            if (!(dataMin <= dataMax)) return spec.log ? [1, 10] : [0, 1];
            if (spec.log) return [dataMin / 1.03, dataMax * 1.03];
            const pad = (dataMax - dataMin) * 0.05 || Math.abs(dataMax) * 0.01 || 0.5;
            return [dataMin - pad, dataMax + pad];
          },
        },
      },
      axes: [xAxis, yAxis],
      legend: { show: false },
      cursor: {
        // The pointer's time in every panel; its level only in its own, as
        // the panels' values are on scales of their own.
        sync: { key: 'cycle', match: [(a, b) => a === b, () => false] },
        drag: { x: false, y: false, setScale: false },
        points: { show: false },
        bind: { dblclick: () => null },
      },
      hooks: {
        drawClear: [(u) => drawSpans(u, p)],
        draw: [(u) => {
          if (p.legends.length > 1) {
            const candles = candlesShown(u);
            p.legends[0].style.display = candles ? 'none' : '';
            p.legends[1].style.display = candles ? '' : 'none';
          }
          drawLevels(u, p);
          if (spec.kind === 'price') drawCandles(u, p);
          drawClipMarkers(u, p);
          drawLastValues(u, p);
        }],
        setCursor: [(u) => showReadout(barAt(u))],
      },
    };

    const section = document.createElement('section');
    section.className = 'panel';
    // The price's heading shows; a series' legend names it, so its heading
    // is for screen readers only, and its room goes to the plot.
    const heading = document.createElement('h2');
    heading.textContent = spec.title;
    if (spec.kind !== 'price') heading.className = 'unseen';
    section.appendChild(heading);
    // The price's legend says candlesticks while they are drawn.
    p.legends = [legendOf(spec, spec.legend)];
    if (spec.candleLegend) {
      p.legends.push(legendOf(spec, spec.candleLegend));
      p.legends[1].style.display = 'none';
    }
    p.legends.forEach((l) => section.appendChild(l));
    container.appendChild(section);
    const d = decimate(p.tracks, view.min, view.max, opts.width, p.range);
    p.plot = new uPlot(opts, [d.x].concat(d.ys), section);
    p.plot.over.addEventListener('mouseleave', () => showReadout(null));
    attachGestures(p.plot);
    return p;
  }

  // ---- gestures ----------------------------------------------------------
  function attachGestures(u) {
    const over = u.over;
    over.addEventListener('wheel', (e) => {
      e.preventDefault();
      const rect = over.getBoundingClientRect();
      const at = view.min + ((e.clientX - rect.left) / rect.width) * (view.max - view.min);
      const factor = Math.pow(1.0015, e.deltaY * (e.deltaMode === 1 ? 30 : 1));
      setView(at - (at - view.min) * factor, at + (view.max - at) * factor);
    }, { passive: false });
    over.addEventListener('mousedown', (e) => {
      if (e.button !== 0) return;
      e.preventDefault();
      const rect = over.getBoundingClientRect();
      const start = { x: e.clientX, min: view.min, max: view.max, perPixel: (view.max - view.min) / rect.width };
      over.style.cursor = 'grabbing';
      const move = (m) => {
        const shift = (m.clientX - start.x) * start.perPixel;
        setView(start.min - shift, start.max - shift);
      };
      const up = () => {
        over.style.cursor = '';
        window.removeEventListener('mousemove', move);
        window.removeEventListener('mouseup', up);
      };
      window.addEventListener('mousemove', move);
      window.addEventListener('mouseup', up);
    });
    over.addEventListener('dblclick', () => setView(-0.5, bars - 0.5));
  }

  // ---- the overview: the whole series, and the window shown --------------
  let overview = null;
  function makeOverview() {
    const source = plots[0].tracks.find((t) => t.spec.role === 'line') || plots[0].tracks[0];
    const tracks = [source];
    const target = document.getElementById('overview');
    const width = plotWidth();
    const d = decimate(tracks, -0.5, bars - 0.5, width, plots[0].range);
    overview = new uPlot({
      width: width,
      height: OverviewHeight,
      series: [{}, { stroke: palette.median, width: 1, points: { show: false } }],
      // On the price panel's scale, logarithmic or linear.
      scales: { x: { time: false, auto: false, range: () => [-0.5, bars - 0.5] }, y: { distr: plots[0].spec.log ? 3 : 1 } },
      axes: [{ show: false }, { show: false }],
      legend: { show: false },
      cursor: { drag: { x: true, y: false, setScale: false }, points: { show: false }, bind: { dblclick: () => null } },
      select: { show: true },
      hooks: {
        draw: [(u) => {
          const ctx = u.ctx;
          const left = u.valToPos(view.min, 'x', true), right = u.valToPos(view.max, 'x', true);
          ctx.save();
          ctx.globalAlpha = 0.22;  // the bars outside the window, dimmed
          ctx.fillStyle = palette.mutedText;
          ctx.fillRect(u.bbox.left, u.bbox.top, Math.max(0, left - u.bbox.left), u.bbox.height);
          ctx.fillRect(right, u.bbox.top, Math.max(0, u.bbox.left + u.bbox.width - right), u.bbox.height);
          ctx.restore();
          ctx.strokeStyle = palette.median;
          ctx.lineWidth = devicePixelRatio;
          ctx.strokeRect(left, u.bbox.top, Math.max(1, right - left), u.bbox.height);
        }],
        setSelect: [(u) => {
          if (u.select.width >= 3) setView(u.posToVal(u.select.left, 'x'), u.posToVal(u.select.left + u.select.width, 'x'));
          u.setSelect({ left: 0, width: 0, top: 0, height: 0 }, false);
        }],
      },
    }, [d.x].concat(d.ys), target);
    overview.over.addEventListener('dblclick', () => setView(-0.5, bars - 0.5));
  }

  // The panels share the window's height (the price two shares, each
  // series one), so that every panel and the overview are in view; the
  // page scrolls only where that would leave a panel too low to read.
  function fitHeights() {
    const width = plotWidth();
    // As laid out now (uPlot sizes its plots a moment after it is asked).
    const drawn = plots.reduce((sum, p) => sum + p.plot.root.offsetHeight, 0);
    // The page's own height (the window's, when shorter, does not count).
    const bottom = document.querySelector('footer').getBoundingClientRect().bottom + window.scrollY;
    const overhead = bottom + parseFloat(getComputedStyle(document.body).marginBottom) - drawn -
      overview.root.offsetHeight + OverviewHeight;
    const shares = plots.reduce((sum, p) => sum + (p.spec.kind === 'price' ? 2 : 1), 0);
    const unit = (window.innerHeight - overhead - 4) / shares;
    for (const p of plots) {
      const share = p.spec.kind === 'price' ? 2 : 1;
      const height = Math.max(MinPlotHeight, Math.min(2 * p.spec.height, Math.floor(unit * share)));
      p.plot.setSize({ width: width, height: height });
    }
  }
  const MinPlotHeight = 90;
  const OverviewHeight = 70;  // the plot's 54 pixels, its axis and padding

  // ---- start -------------------------------------------------------------
  const root = document.documentElement.style;
  root.setProperty('--font', model.style.fontFamily);
  for (const [name, color] of [['text', palette.text], ['muted', palette.mutedText], ['background', palette.background], ['frame', palette.frame]]) {
    root.setProperty('--' + name, color);
  }
  document.getElementById('title').textContent = model.title;
  document.getElementById('subtitle').textContent = model.subtitle;
  window.cycleChart = { plots: [], range: [view.min, view.max], ready: false };
  model.panels.forEach((spec) => plots.push(makePanel(spec)));
  makeOverview();
  showReadout(null);
  window.cycleChart.plots = plots.map((p) => p.plot);
  window.cycleChart.setView = setView;
  window.cycleChart.timeTicks = timeTicks;
  fitHeights();
  alignLabels();
  window.addEventListener('resize', () => {
    overview.setSize({ width: plotWidth(), height: OverviewHeight });
    fitHeights();
    setView(view.min, view.max);
  });
  window.cycleChart.ready = true;
})();
