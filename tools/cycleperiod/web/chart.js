// The interactive cycle chart: the panels of the host's chart model, drawn
// with uPlot on one shared bar axis. Wheel zooms, drag pans, the overview
// below chooses a range, double-click shows every bar. Whatever the zoom,
// each panel gets at most two points per pixel column (the least and the
// greatest value under it), read from a min/max pyramid built once, so a
// million bars pan as smoothly as a thousand.
(function () {
  'use strict';

  const model = JSON.parse(document.getElementById('chart-data').textContent);
  const bars = model.bars;
  const labels = model.time ? model.time.split('\n') : null;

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

  // ---- number and time labels --------------------------------------------
  function format(v) {
    if (v === undefined || Number.isNaN(v)) return '\u2014';
    if (!Number.isFinite(v)) return v > 0 ? '+\u221e' : '\u2212\u221e';
    return String(Number(v.toPrecision(7)));
  }
  function barLabel(bar) {
    if (bar < 0 || bar >= bars) return '';
    return labels ? labels[bar] : String(model.firstBar + bar + 1);
  }

  // Bars where the year, month or day of an ISO date changes: the places
  // for time ticks at each scale, found once.
  const boundaries = (function () {
    if (!labels || !/^\d{4}-\d\d/.test(labels[0] || '')) return null;
    const found = { year: [], month: [], day: [] };
    for (let b = 1; b < bars; b++) {
      const p = labels[b - 1], c = labels[b];
      if (p.slice(0, 4) !== c.slice(0, 4)) found.year.push(b);
      if (p.slice(0, 7) !== c.slice(0, 7)) found.month.push(b);
      if (p.slice(0, 10) !== c.slice(0, 10)) found.day.push(b);
    }
    return found;
  })();
  const unitLength = { year: 4, month: 7, day: 10 };

  function lowerBound(list, v) {
    let lo = 0, hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (list[mid] < v) lo = mid + 1; else hi = mid;
    }
    return lo;
  }

  // About `wanted` ticks over [min, max]: calendar boundaries where there
  // are dates, round bar numbers otherwise.
  function timeTicks(min, max, wanted) {
    if (boundaries) {
      // The finest calendar unit that gives no more than `wanted` ticks;
      // failing that, the coarsest that gives two, thinned out.
      const within = (unit) => {
        const list = boundaries[unit];
        const from = lowerBound(list, min), to = lowerBound(list, max + 1e-9);
        return { list: list, from: from, count: to - from };
      };
      let unit = ['day', 'month', 'year'].find((u) => { const c = within(u).count; return c >= 2 && c <= wanted; });
      if (!unit) unit = ['year', 'month', 'day'].find((u) => within(u).count >= 2);
      if (unit) {
        const { list, from, count } = within(unit);
        const step = Math.max(1, Math.ceil(count / wanted));
        const ticks = [];
        for (let i = 0; i < count; i += step) ticks.push(list[from + i]);
        return { ticks: ticks, length: unitLength[unit] };
      }
    }
    const span = Math.max(1, max - min);
    const rough = span / wanted, magnitude = Math.pow(10, Math.floor(Math.log10(rough)));
    const step = [1, 2, 5, 10].map((m) => m * magnitude).find((s) => s >= rough) || 10 * magnitude;
    const ticks = [];
    for (let t = Math.ceil(Math.max(0, min) / step) * step; t <= max; t += Math.max(1, step)) ticks.push(Math.round(t));
    return { ticks: ticks, length: 0 };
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

  // ---- decimation --------------------------------------------------------
  // The visible bars [from, to] over `columns` pixel columns: x positions
  // and, per track, the values to draw. A line gets its column's least
  // and greatest value; the edges of a band get their greatest (upper) or
  // least (lower) value twice. Where a column has a bar per pixel or
  // fewer, the bars are drawn as they are.
  function decimate(tracks, from, to, columns) {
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

  // uPlot draws numbers; infinities become values far past any range, so
  // that the line runs off the panel's edge, where a marker notes it.
  function drawable(v) {
    if (Number.isNaN(v)) return null;
    if (v === Infinity) return 3e38;
    if (v === -Infinity) return -3e38;
    return v;
  }

  // ---- state shared by the panels ---------------------------------------
  const view = { min: -0.5, max: bars - 0.5 };
  const plots = [];
  const container = document.getElementById('panels');

  function plotWidth() {
    return Math.max(320, container.clientWidth);
  }

  function candlesShown(u) {
    return model.candles && u.bbox.width / devicePixelRatio / (view.max - view.min) >= 3;
  }

  function setView(min, max) {
    const span = Math.min(bars, Math.max(Math.min(bars, 10), max - min));
    if (min < -0.5) min = -0.5;
    if (min + span > bars - 0.5) min = bars - 0.5 - span;
    if (min < -0.5) min = -0.5;
    view.min = min;
    view.max = min + span;
    for (const p of plots) refresh(p);
    if (overview) overview.redraw(false);
    window.cycleChart.range = [view.min, view.max];
  }

  function refresh(p) {
    const u = p.plot;
    const columns = Math.max(1, Math.round(u.bbox.width / devicePixelRatio));
    const d = decimate(p.tracks, view.min, view.max, columns);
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

  function drawSpans(u) {
    if (model.warmUp) shade(u, model.warmUp[0], model.warmUp[1], 'rgba(0,0,0,0.07)');
    if (model.settling) shade(u, model.settling[0], model.settling[1], 'rgba(230,160,20,0.13)');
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
    ctx.fillStyle = '#b03030';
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
      ctx.strokeStyle = ctx.fillStyle = up ? '#2e7d32' : '#c62828';
      ctx.lineWidth = Math.max(1, devicePixelRatio);
      ctx.beginPath();
      ctx.moveTo(x + 0.5, u.valToPos(high, 'y', true));
      ctx.lineTo(x + 0.5, u.valToPos(low, 'y', true));
      ctx.stroke();
      const y1 = u.valToPos(Math.max(open, close), 'y', true), y2 = u.valToPos(Math.min(open, close), 'y', true);
      ctx.fillRect(x - half + 0.5, y1, 2 * half, Math.max(1, y2 - y1));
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

  function legendValue(p, k) {
    return (u) => {
      const bar = barAt(u);
      return bar == null ? '' : format(p.tracks[k].values[bar]);
    };
  }

  function makePanel(spec, index, last) {
    const p = { spec: spec, tracks: spec.series.map(makeTrack), range: spec.range || null, byName: {} };
    p.tracks.forEach((t) => { p.byName[t.spec.name] = t; });
    const linear = uPlot.paths.linear();
    const series = [{ label: labels ? 'time' : 'bar', value: (u) => { const bar = barAt(u); return bar == null ? '' : barLabel(bar); } }];
    p.tracks.forEach((t, k) => {
      const s = t.spec;
      series.push({
        label: s.label,
        stroke: s.color,
        width: s.role === 'line' ? 1.3 : 1,
        points: { show: false },
        spanGaps: false,
        value: legendValue(p, k),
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
    if (upper >= 0 && lower >= 0) bands.push({ series: [upper + 1, lower + 1], fill: p.tracks[upper].spec.fill || 'rgba(31,59,99,0.18)' });

    // The model's ticks while the panel shows the model's range; round
    // ticks of the range shown once a zoom refits the price.
    const modelRange = () => !!p.range && (spec.kind !== 'price' || (view.min <= -0.5 && view.max >= bars - 0.5));
    const yAxis = {
      size: 64,
      grid: { stroke: '#e6e6e6', width: 1 },
      splits: (u, ai, min, max) => (modelRange() && spec.ticks ? spec.ticks : roundTicks(min, max, Math.max(3, Math.floor(spec.height / 40)))),
      values: (u, splits) => splits.map((v, i) => (modelRange() && spec.tickLabels ? spec.tickLabels[i] : format(v))),
    };
    const xAxis = {
      grid: { stroke: '#ececec', width: 1 },
      splits: (u, ai, min, max) => timeTicks(min, max, Math.max(2, Math.floor(u.bbox.width / devicePixelRatio / 110))).ticks,
      values: last
        ? (u, splits) => {
            const t = timeTicks(u.scales.x.min, u.scales.x.max, Math.max(2, Math.floor(u.bbox.width / devicePixelRatio / 110)));
            return splits.map((b) => (t.length ? barLabel(b).slice(0, t.length) : barLabel(b)));
          }
        : (u, splits) => splits.map(() => ''),
      size: last ? 36 : 8,
    };

    const opts = {
      width: plotWidth(),
      height: spec.height,
      series: series,
      bands: bands,
      scales: {
        x: { time: false, auto: false },
        y: {
          auto: !p.range || spec.kind === 'price',
          range: (u, dataMin, dataMax) => {
            if (modelRange()) return p.range.slice();
            if (!(dataMin <= dataMax)) return [0, 1];
            const pad = (dataMax - dataMin) * 0.05 || Math.abs(dataMax) * 0.01 || 0.5;
            return [dataMin - pad, dataMax + pad];
          },
        },
      },
      axes: [xAxis, yAxis],
      legend: { live: true },
      cursor: {
        sync: { key: 'cycle' },
        drag: { x: false, y: false, setScale: false },
        points: { show: false },
        bind: { dblclick: () => null },
      },
      hooks: {
        drawClear: [drawSpans],
        draw: [(u) => { if (spec.kind === 'price') drawCandles(u, p); drawClipMarkers(u, p); }],
      },
    };

    const section = document.createElement('section');
    section.className = 'panel';
    const heading = document.createElement('h2');
    heading.textContent = spec.title;
    section.appendChild(heading);
    if (spec.note) {
      const note = document.createElement('p');
      note.className = 'note';
      note.textContent = spec.note;
      section.appendChild(note);
    }
    container.appendChild(section);
    const d = decimate(p.tracks, view.min, view.max, opts.width);
    p.plot = new uPlot(opts, [d.x].concat(d.ys), section);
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
    const d = decimate(tracks, -0.5, bars - 0.5, width);
    overview = new uPlot({
      width: width,
      height: 70,
      series: [{}, { stroke: '#7a8aa0', width: 1, points: { show: false } }],
      scales: { x: { time: false, auto: false, range: () => [-0.5, bars - 0.5] } },
      axes: [{ show: false }, { show: false }],
      legend: { show: false },
      cursor: { drag: { x: true, y: false, setScale: false }, points: { show: false }, bind: { dblclick: () => null } },
      select: { show: true },
      hooks: {
        draw: [(u) => {
          const ctx = u.ctx;
          const left = u.valToPos(view.min, 'x', true), right = u.valToPos(view.max, 'x', true);
          ctx.fillStyle = 'rgba(40,60,90,0.22)';
          ctx.fillRect(u.bbox.left, u.bbox.top, Math.max(0, left - u.bbox.left), u.bbox.height);
          ctx.fillRect(right, u.bbox.top, Math.max(0, u.bbox.left + u.bbox.width - right), u.bbox.height);
          ctx.strokeStyle = '#1f3b63';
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

  // ---- start -------------------------------------------------------------
  document.getElementById('title').textContent = model.title;
  document.getElementById('subtitle').textContent = model.subtitle;
  if (model.spans) document.getElementById('spans').textContent = model.spans;
  window.cycleChart = { plots: [], range: [view.min, view.max], ready: false };
  model.panels.forEach((spec, i) => plots.push(makePanel(spec, i, i === model.panels.length - 1)));
  makeOverview();
  window.cycleChart.plots = plots.map((p) => p.plot);
  window.cycleChart.setView = setView;
  window.addEventListener('resize', () => {
    const width = plotWidth();
    for (const p of plots) p.plot.setSize({ width: width, height: p.spec.height });
    overview.setSize({ width: width, height: 70 });
    setView(view.min, view.max);
  });
  window.cycleChart.ready = true;
})();
