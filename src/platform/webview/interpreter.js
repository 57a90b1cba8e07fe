// The page side of a Larkspur window: applies the edit streams sent by the program and sends
// the events it listens for back. Content reaches the page only through DOM calls (elements,
// text nodes, attributes, the four form properties), never as markup.
(() => {
  'use strict';

  const BODY = 1;
  const PROPERTIES = new Set(['value', 'checked', 'selected', 'disabled']);
  const nodes = new Map([[BODY, document.body]]);
  // Each node the program made carries its id, for events and for forgetting a removed subtree.
  const ID = Symbol('larkspur id');
  document.body[ID] = BODY;

  // The node after `current` in creation order (document order) inside `root`, or null.
  const following = (current, root) => {
    if (current.firstChild !== null) return current.firstChild;
    while (current !== root && current.nextSibling === null) current = current.parentNode;
    return current === root ? null : current.nextSibling;
  };

  // Instances of a shape are not walked for their nodes' ids when made: an instance's ids are
  // learnt when the program first names one of its nodes, all at once, while the instance is
  // still as it was made (every change to it names one of its nodes). A page of thousands of
  // like rows then costs a clone each. Instances not yet learnt, in the order of their ids:
  const instances = [];
  const INSTANCE_OF = Symbol('larkspur instance');
  let gone = 0;  // instances learnt or removed, still in the list

  // Where the last of `list` (in the order of their first ids) that begins at or before `id` is,
  // or -1, by halving.
  const lastFrom = (list, id) => {
    let low = 0;
    let high = list.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (list[middle].first <= id) low = middle + 1;
      else high = middle;
    }
    return low - 1;
  };

  // Where in `instances` the instance not yet learnt that holds the node `id` is, or -1.
  const holdingAt = (id) => {
    const at = lastFrom(instances, id);
    const instance = instances[at];
    if (instance === undefined || instance.root === null || id >= instance.first + instance.count) return -1;
    return at;
  };
  const holding = (id) => instances[holdingAt(id)];

  // Learning an instance leaves the parts in it that are not built as they are, each then an
  // instance of its own in the list after the one learnt; the part that holds the node named is
  // built first, unless only that node itself is wanted (`inside` false: its place, its
  // attributes).
  const learnt = (id, inside = true) => {
    const at = holdingAt(id);
    if (at < 0) return undefined;
    const instance = instances[at];
    const named = partHolding(instance, id);
    if (named !== undefined && named.values !== null && (inside || id !== named.first)) build(named);
    const { root } = instance;
    const loose = [];
    let current = root;
    for (let i = 0; i < instance.count; ++i, current = following(current, root)) {
      remember(instance.first + i, current);
      const part = current[PART_OF];
      if (part === undefined || part.values === null || current === root) continue;
      const count = part.shape.plan.length;
      i += count - 1;
      const alone = { first: part.first, count, root: current, parts: [part] };
      current[INSTANCE_OF] = alone;
      loose.push(alone);
    }
    delete root[INSTANCE_OF];
    // Before the drop, which may pack the list.
    instances.splice(at + 1, 0, ...loose);
    drop(instance);
    return nodes.get(id);
  };

  const drop = (instance) => {
    instance.root = null;
    if (++gone > 64 && gone * 2 > instances.length) {
      // In place: a page can hold more instances than a call takes arguments.
      let kept = 0;
      for (const held of instances) if (held.root !== null) instances[kept++] = held;
      instances.length = kept;
      gone = 0;
    }
  };

  const node = (id) => {
    const found = nodes.get(id) ?? learnt(id);
    if (found === undefined) throw new Error(`no node ${id}`);
    return found;
  };

  // The node `id` where only the node itself is used (its attributes, its place): the root of an
  // instance whose inside is not built yet is taken as it stands, without building it.
  const outside = (id) => {
    const found = nodes.get(id);
    if (found !== undefined) return found;
    const instance = holding(id);
    if (instance !== undefined && instance.first === id) return instance.root;
    return learnt(id, false) ?? node(id);
  };

  const remember = (id, created) => {
    nodes.set(id, created);
    created[ID] = id;
  };

  // A removed subtree's ids are never used again. The nodes of an instance not learnt were
  // never kept by id.
  const forget = (root) => {
    let current = root;
    while (current !== null) {
      const id = current[ID];
      if (id !== undefined) nodes.delete(id);
      const instance = current[INSTANCE_OF];
      if (instance === undefined) {
        current = following(current, root);
        continue;
      }
      drop(instance);
      while (current !== root && current.nextSibling === null) current = current.parentNode;
      current = current === root ? null : current.nextSibling;
    }
  };

  const send = (message) => {
    window.webkit.messageHandlers.larkspur.postMessage(JSON.stringify(message));
  };

  // One handler for every listening element: it tells the program which element heard what.
  const heard = (event) => {
    const source = event.target;
    send({
      id: event.currentTarget[ID],
      event: event.type,
      value: source && typeof source.value === 'string' ? source.value : '',
      key: typeof event.key === 'string' ? event.key : '',
    });
  };

  // Elements are made by cloning one kept for each tag and class: a clone shares its
  // attributes with the one it was cloned from until they change, which makes it cheaper to
  // build and to style than an element given its class by hand.
  const models = new Map();
  const made = (tag, cls) => {
    const key = cls === null ? tag : `${tag} ${cls}`;
    let model = models.get(key);
    if (model === undefined) {
      model = document.createElement(tag);
      if (cls !== null) model.setAttribute('class', cls);
      // Class values come and go with the program's states; a few hundred cover a page.
      if (models.size >= 512) models.clear();
      models.set(key, model);
    }
    return model.cloneNode(false);
  };

  const failed = (op, error) => console.error(`larkspur: edit ${op} failed: ${error.message}`);

  // A select's value can only be set once its options are in it; the program may set it
  // before inserting them, so selects get their value again at the end of the batch.
  let selectValues = [];

  const setProperty = (target, name, value) => {
    if (!PROPERTIES.has(name)) throw new Error(`not a form property: ${name}`);
    // Writing an unchanged value would move the caret of a field being typed in.
    if (target[name] !== value) target[name] = value;
    if (name === 'value' && target instanceof HTMLSelectElement) selectValues.push([target, value]);
  };

  // When the last few streams began, were parsed and were applied, on the page's clock: what
  // a measurement of the window reads.
  const timings = [];
  const note = (timing) => {
    timings.push(timing);
    if (timings.length > 16) timings.shift();
  };

  // The ops of the edit stream (platform/ui/EDIT_STREAM.md), StreamOp's names in capitals
  // (CLOSE, ELEMENT, ..., SET_ATTRIBUTE, ...): the build writes them here from its codes in
  // platform/ui/edit_stream.hpp.
  /* STREAM_OPS */

  // A shape's model, cloned from the element that defined it, and what an instance gives each
  // of the model's nodes in creation order: a text node its text (null), an element the values
  // of its attributes other than class (their names) and its listeners; `slots[i]`: where node
  // i's values begin among the instance's (one more at the end: their number).
  const planOf = (model) => {
    const plan = [];
    const slots = [];
    const listening = [];
    let values = 0;
    for (let current = model; current !== null; current = following(current, model)) {
      slots.push(values);
      if (current.nodeType === Node.TEXT_NODE) {
        plan.push(null);
        ++values;
      } else {
        const names = [];
        for (const attribute of current.attributes) if (attribute.name !== 'class') names.push(attribute.name);
        plan.push(names);
        values += names.length;
      }
      listening.push(null);
    }
    slots.push(values);
    return { model, plan, slots, listening, values };
  };

  // A page of thousands of like rows mostly shows a few of them. A page script may name the
  // elements (`deferShapes`) whose inside an instance leaves out at first: such a part is made
  // as its element alone, with the values of its inside kept until it is built, when a page
  // script asks (`build`, before it shows the element) or when the program names a node of the
  // instance. Until then a text or attribute the program changes inside a part is changed among
  // its kept values. The parts of a shape are found when it is defined; a part holds no part.
  let defers = null;
  const PART_OF = Symbol('larkspur part');

  const shapeOf = (element, listens) => {
    const model = element.cloneNode(true);
    // The program wrote the element whole: parts in it not built yet get their inside in the
    // model (found by walking both together while they are alike).
    const unbuilt = [];
    for (let original = element, copy = model; original !== null;
      original = following(original, element), copy = following(copy, model)) {
      const part = original[PART_OF];
      if (part !== undefined && part.values !== null) unbuilt.push([part, copy]);
    }
    for (const [part, copy] of unbuilt) buildInto(part, copy);
    const shape = planOf(model);
    for (let i = 0; i < listens.length; i += 2) (shape.listening[listens[i]] ??= []).push(listens[i + 1]);
    shape.parts = [];
    shape.shallow = model;
    if (defers === null) return shape;
    const emptied = [];
    const shallow = model.cloneNode(true);
    let end = 0;
    for (let i = 0, current = model, copy = shallow; current !== null;
      ++i, current = following(current, model), copy = following(copy, shallow)) {
      if (i < end || current.nodeType !== Node.ELEMENT_NODE || current.firstChild === null || !defers(current)) continue;
      const inside = planOf(current);
      const size = inside.plan.length;
      inside.listening = shape.listening.slice(i, i + size);
      shape.parts.push({ offset: i, size, shape: inside });
      emptied.push(copy);
      end = i + size;
    }
    if (emptied.length === 0) return shape;
    // A part's element is made with its class and listeners only: elements with no attribute of
    // their own share their style, which thousands of them off screen then cost once.
    shape.parts.forEach(({ shape: inside }, at) => {
      const copy = emptied[at];
      copy.replaceChildren();
      for (const name of inside.plan[0]) copy.removeAttribute(name);
    });
    shape.shallow = shallow;
    return shape;
  };

  // Gives an instance's nodes from node `from` on (`current`, walking `root` in creation order)
  // their values, `values[given]` on, where 0 keeps the model's, and their listeners. With
  // `parts` (a list), the shape's parts are found as made in `root`: they are noted there, with
  // the values of their element and inside kept, and walked past.
  const fill = (shape, root, first, from, current, values, given, parts) => {
    const { plan, slots, listening } = shape;
    const base = given - slots[from];
    let next = 0;
    for (let i = from; i < plan.length; ++i, current = following(current, root)) {
      const names = plan[i];
      if (names === null) {
        const text = values[base + slots[i]];
        if (text !== 0) current.data = text;
        continue;
      }
      const events = listening[i];
      if (events !== null) {
        // For the events it sends; it is kept by id once the instance is learnt.
        current[ID] = first + i;
        for (const event of events) current.addEventListener(event, heard);
      }
      if (parts !== null && next < shape.parts.length && shape.parts[next].offset === i) {
        const { size, shape: inside } = shape.parts[next++];
        const kept = values.slice(base + slots[i], base + slots[i + size]);
        const part = { first: first + i, root: current, shape: inside, values: kept };
        current[PART_OF] = part;
        parts.push(part);
        i += size - 1;
        continue;
      }
      for (let j = 0; j < names.length; ++j) {
        const text = values[base + slots[i] + j];
        if (text !== 0) current.setAttribute(names[j], text);
      }
    }
  };

  // A part's kept value of its element's attribute `name` (null: removed), or undefined when
  // the part keeps none of that name.
  const keptAttribute = (part, name) => {
    const at = part.shape.plan[0].indexOf(name);
    if (at < 0) return undefined;
    const text = part.values[at];
    return text === 0 ? part.shape.model.getAttribute(name) : text;
  };

  const buildInto = (part, root) => {
    const { shape, values } = part;
    for (const name of shape.plan[0]) {
      const text = keptAttribute(part, name);
      if (text !== null) root.setAttribute(name, text);
    }
    for (let child = shape.model.firstChild; child !== null; child = child.nextSibling) {
      root.appendChild(child.cloneNode(true));
    }
    fill(shape, root, part.first, 1, root.firstChild, values, shape.slots[1], null);
  };
  const build = (part) => {
    buildInto(part, part.root);
    part.values = null;
  };

  // The part of `instance` that holds the node `id`, or undefined.
  const partHolding = (instance, id) => {
    const { parts } = instance;
    if (parts === null) return undefined;
    const part = parts[lastFrom(parts, id)];
    return part !== undefined && id < part.first + part.shape.plan.length ? part : undefined;
  };

  // The part not built yet that holds the node `id` (its element or a node inside), or undefined.
  const keeping = (id) => {
    const known = nodes.get(id);
    if (known !== undefined) {
      const part = known[PART_OF];
      return part !== undefined && part.values !== null && part.first === id ? part : undefined;
    }
    const instance = holding(id);
    const part = instance === undefined ? undefined : partHolding(instance, id);
    return part !== undefined && part.values !== null ? part : undefined;
  };

  // Changes a text (`name` null) or an attribute (`text` null: removed, of the part's element
  // only) of the node `id` of a part not built yet among its kept values; false when it cannot
  // be (no such part, a name the model has no value for), and the node is to be found as usual.
  let keptChanged = false;
  const setKept = (id, name, text) => {
    const part = keeping(id);
    if (part === undefined) return false;
    const { plan, slots } = part.shape;
    const at = id - part.first;
    const names = plan[at];
    const offset = name === null ? (names === null ? 0 : -1) : names === null ? -1 : names.indexOf(name);
    if (offset < 0 || (text === null && at !== 0)) return false;
    part.values[slots[at] + offset] = text;
    if (at === 0) keptChanged = true;
    return true;
  };

  // The element `id` for a change of its attributes, which leaves an instance as it was made:
  // the element of a part is taken as it stands, without learning its instance.
  const attributed = (id) => {
    const found = nodes.get(id);
    if (found !== undefined) return found;
    const instance = holding(id);
    const part = instance === undefined ? undefined : partHolding(instance, id);
    return part !== undefined && part.first === id ? part.root : outside(id);
  };

  // Applies one edit stream: [first id, op, operands..., op, operands..., ...], given as its
  // JSON text (the engine's JSON parser reads a large array many times faster than its script
  // parser reads the same array as code). Every op reads all its operands before it touches
  // the page, so a failing op leaves the rest readable.
  const apply = (text) => {
    const began = performance.now();
    const stream = JSON.parse(text);
    const parsed = performance.now();
    selectValues = [];
    let next = stream[0];
    let at = 1;
    const texts = [];
    // A text of the table: written out at its first use in the stream, then by its number.
    const shared = () => {
      const token = stream[at++];
      if (typeof token === 'number') return texts[token];
      texts.push(token);
      return token;
    };
    const value = (name) => (name === 'class' ? shared() : stream[at++]);
    // Open places and elements, innermost last: where created nodes go. An element is built
    // while open (null for a place) and goes into its place when it is closed, with its whole
    // subtree, so the page takes each new subtree at once.
    const openElements = [];
    const openParents = [];
    const openBefores = [];
    let depth = 0;
    const shapes = [];
    let lastClosed = null;
    const push = (element, parent, before) => {
      openElements[depth] = element;
      openParents[depth] = parent;
      openBefores[depth] = before;
      ++depth;
    };
    const put = (created) => {
      const parent = openParents[depth - 1];
      const before = openBefores[depth - 1];
      if (before === null) parent.appendChild(created);
      else parent.insertBefore(created, before);
    };
    while (at < stream.length) {
      const op = stream[at++];
      switch (op) {
        case CLOSE: {
          --depth;
          const closed = openElements[depth];
          openElements[depth] = openParents[depth] = openBefores[depth] = null;
          if (closed !== null && depth > 0) {
            try {
              put(closed);
            } catch (error) {
              failed(op, error);
            }
          }
          lastClosed = closed;
          break;
        }
        case DEFINE: {
          const count = stream[at++];
          const listens = [];
          for (let i = 0; i < count; ++i) listens.push(stream[at++], texts[stream[at++]]);
          if (lastClosed === null) {
            console.error('larkspur: a shape defined after no element');
            at = stream.length;
            break;
          }
          shapes.push(shapeOf(lastClosed, listens));
          break;
        }
        case INSTANCE: {
          const shape = shapes[stream[at++]];
          if (shape === undefined) {
            // Its values cannot be counted: the rest cannot be read.
            console.error('larkspur: an instance of an unknown shape');
            at = stream.length;
            break;
          }
          const given = at;
          at += shape.values;
          const first = next;
          next += shape.plan.length;
          try {
            const clone = shape.shallow.cloneNode(true);
            const parts = shape.parts.length > 0 ? [] : null;
            fill(shape, clone, first, 0, clone, stream, given, parts);
            const instance = { first, count: shape.plan.length, root: clone, parts };
            clone[INSTANCE_OF] = instance;
            instances.push(instance);
            put(clone);
          } catch (error) {
            failed(op, error);
          }
          break;
        }
        case ELEMENT: {
          const tag = shared();
          const id = next++;
          const count = stream[at++];
          let element;
          let i = 0;
          let name = null;
          let text = null;
          if (count > 0) {
            name = shared();
            text = value(name);
            i = 1;
          }
          if (name === 'class') {
            element = made(tag, text);
          } else {
            element = made(tag, null);
            if (name !== null) {
              try {
                element.setAttribute(name, text);
              } catch (error) {
                failed(op, error);
              }
            }
          }
          remember(id, element);
          for (; i < count; ++i) {
            name = shared();
            text = value(name);
            try {
              element.setAttribute(name, text);
            } catch (error) {
              failed(op, error);
            }
          }
          push(element, element, null);
          break;
        }
        case TEXT: {
          const created = document.createTextNode(stream[at++]);
          remember(next++, created);
          try {
            put(created);
          } catch (error) {
            failed(op, error);
          }
          break;
        }
        case LISTEN: {
          const name = shared();
          try {
            openElements[depth - 1].addEventListener(name, heard);
          } catch (error) {
            failed(op, error);
          }
          break;
        }
        case PROPERTY: {
          const name = shared();
          const given = stream[at++];
          try {
            setProperty(openElements[depth - 1], name, given);
          } catch (error) {
            failed(op, error);
          }
          break;
        }
        case PLACE: {
          const parent = stream[at++];
          const before = stream[at++];
          push(null, null, null);
          try {
            openParents[depth - 1] = node(parent);
            openBefores[depth - 1] = before ? outside(before) : null;
          } catch (error) {
            failed(op, error);
          }
          break;
        }
        case SET_ATTRIBUTE: {
          const id = stream[at++];
          const name = shared();
          const text = value(name);
          try {
            if (!setKept(id, name, text)) attributed(id).setAttribute(name, text);
          } catch (error) {
            failed(op, error);
          }
          break;
        }
        case REMOVE_ATTRIBUTE: {
          const id = stream[at++];
          const name = shared();
          try {
            if (!setKept(id, name, null)) attributed(id).removeAttribute(name);
          } catch (error) {
            failed(op, error);
          }
          break;
        }
        case SET_TEXT: {
          const id = stream[at++];
          const text = stream[at++];
          try {
            const known = nodes.get(id);
            if (known !== undefined) known.data = text;
            else if (!setKept(id, null, text)) node(id).data = text;
          } catch (error) {
            failed(op, error);
          }
          break;
        }
        case SET_PROPERTY: {
          const id = stream[at++];
          const name = shared();
          const given = stream[at++];
          try {
            setProperty(node(id), name, given);
          } catch (error) {
            failed(op, error);
          }
          break;
        }
        case LISTEN_ON: {
          const id = stream[at++];
          const name = shared();
          try {
            node(id).addEventListener(name, heard);
          } catch (error) {
            failed(op, error);
          }
          break;
        }
        case REMOVE: {
          const id = stream[at++];
          try {
            const target = outside(id);
            target.remove();
            forget(target);
          } catch (error) {
            failed(op, error);
          }
          break;
        }
        default:
          // The rest cannot be read without knowing this op.
          console.error(`larkspur: unknown edit ${op}`);
          at = stream.length;
      }
    }
    for (const [select, given] of selectValues) select.value = given;
    selectValues = [];
    if (keptChanged && keptChange !== null) keptChange();
    keptChanged = false;
    note({ began, parsed, applied: performance.now(), bytes: text.length });
  };

  // For page scripts: which elements of a shape are its parts (`test(element of the model)`,
  // asked when a shape is defined) and what to call when the program changed only kept
  // attributes of parts' elements (`changed`, at the end of a stream: no mutation tells); an
  // attribute of an element as the program last set it; building a part given its element.
  let keptChange = null;
  const deferShapes = (test, changed) => {
    defers = typeof test === 'function' ? test : null;
    keptChange = defers !== null && typeof changed === 'function' ? changed : null;
  };
  const attributeOf = (element, name) => {
    const part = element[PART_OF];
    const kept = part !== undefined && part.values !== null ? keptAttribute(part, name) : undefined;
    return kept === undefined ? element.getAttribute(name) : kept;
  };
  const buildRoot = (element) => {
    const part = element[PART_OF];
    if (part !== undefined && part.values !== null) build(part);
  };

  Object.defineProperty(window, 'larkspur', {
    value: Object.freeze({
      apply,
      deferShapes,
      attribute: attributeOf,
      build: buildRoot,
      timings: () => timings.map((timing) => ({ ...timing })),
    }),
  });
})();
