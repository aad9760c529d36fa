// Finding and ordering the rows of a battlelog report site's tables. The
// pages read fully without it: it only hides and orders rows, and makes no
// markup from the pages' texts (textContent only).
"use strict";
(function () {
  function keyOf(cell, numeric) {
    if (!cell) {
      return numeric ? -Infinity : "";
    }
    const text = cell.hasAttribute("data-v") ? cell.getAttribute("data-v") : cell.textContent.trim();
    if (!numeric) {
      return text.toLowerCase();
    }
    const n = parseFloat(text);
    return Number.isNaN(n) ? -Infinity : n;
  }

  function makeSortable(table) {
    const head = table.tHead;
    const body = table.tBodies[0];
    if (!head || !body || head.rows.length === 0) {
      return;
    }
    const headings = Array.from(head.rows[0].cells);
    headings.forEach(function (th, column) {
      const button = document.createElement("button");
      button.type = "button";
      while (th.firstChild) {
        button.appendChild(th.firstChild);
      }
      th.appendChild(button);
      button.addEventListener("click", function () {
        const ascending = th.getAttribute("aria-sort") !== "ascending";
        headings.forEach(function (other) {
          other.removeAttribute("aria-sort");
        });
        th.setAttribute("aria-sort", ascending ? "ascending" : "descending");
        const numeric = th.classList.contains("num");
        const rows = Array.from(body.rows).map(function (row, place) {
          return { row: row, place: place, key: keyOf(row.cells[column], numeric) };
        });
        const direction = ascending ? 1 : -1;
        rows.sort(function (a, b) {
          if (a.key < b.key) {
            return -direction;
          }
          if (a.key > b.key) {
            return direction;
          }
          return a.place - b.place;
        });
        const ordered = document.createDocumentFragment();
        rows.forEach(function (item) {
          ordered.appendChild(item.row);
        });
        body.appendChild(ordered);
      });
    });
  }

  function addFind(table) {
    const body = table.tBodies[0];
    if (!body) {
      return;
    }
    const label = document.createElement("label");
    label.className = "find";
    label.appendChild(document.createTextNode("Find "));
    const input = document.createElement("input");
    input.type = "search";
    input.setAttribute("aria-controls", table.id);
    label.appendChild(input);
    const count = document.createElement("span");
    count.className = "count";
    count.setAttribute("aria-live", "polite");
    label.appendChild(count);
    const place = table.parentElement && table.parentElement.classList.contains("scroll")
      ? table.parentElement : table;
    place.parentNode.insertBefore(label, place);
    let texts = null;
    input.addEventListener("input", function () {
      const rows = Array.from(body.rows);
      if (texts === null) {
        texts = new Map();
      }
      const wanted = input.value.trim().toLowerCase();
      let shown = 0;
      rows.forEach(function (row) {
        let text = texts.get(row);
        if (text === undefined) {
          text = row.textContent.toLowerCase();
          texts.set(row, text);
        }
        const hit = wanted === "" || text.includes(wanted);
        row.hidden = !hit;
        shown += hit ? 1 : 0;
      });
      count.textContent = wanted === "" ? "" : shown + " of " + rows.length;
    });
  }

  document.querySelectorAll("table[data-find]").forEach(addFind);
  document.querySelectorAll("table.sortable").forEach(makeSortable);
})();
