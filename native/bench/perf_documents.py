"""The page documents that perf_table.py's stores hold: realistic documents of the editor's
stored form, of about a given size, with given words placed in paragraphs of their own."""
import json
import random

WORDS = ("note idea plan draft meeting budget river stone garden window letter morning ticket "
         "market report question answer project summer winter harbour lantern copper willow "
         "orchard station theory method sample result figure review update release branch commit "
         "server client module layer buffer record column index query filter cursor thread").split()


class Documents:
    """Realistic page documents in the editor's stored form (keys in the document's order)."""

    def __init__(self, seed):
        self.random = random.Random(seed)

    def words(self, count, extra=()):
        chosen = [self.random.choice(WORDS) for _ in range(count)]
        for word in extra:
            chosen.insert(self.random.randrange(len(chosen) + 1), word)
        return " ".join(chosen)

    def text(self, count, extra=()):
        r = self.random
        out, sentence = [], self.words(count, extra).capitalize() + "."
        parts = sentence.split(" ")
        i = 0
        while i < len(parts):
            n = r.randint(3, 12)
            piece = " ".join(parts[i:i + n]) + (" " if i + n < len(parts) else "")
            i += n
            kind = r.random()
            node = {"type": "text"}
            if kind < 0.08:
                node["marks"] = [{"type": "bold"}]
            elif kind < 0.14:
                node["marks"] = [{"type": "italic"}]
            elif kind < 0.18:
                node["marks"] = [{"type": "code"}]
            elif kind < 0.21:
                node["marks"] = [{"type": "link", "attrs": {
                    "href": f"https://example.org/{r.choice(WORDS)}/{r.randint(1, 999)}",
                    "target": "_blank", "rel": "noopener noreferrer nofollow", "class": None}}]
            node["text"] = piece
            out.append(node)
        return out

    def paragraph(self, words=30, extra=()):
        return {"type": "paragraph", "attrs": {"textAlign": None},
                "content": self.text(words, extra)}

    def item(self, kind, words=10):
        node = {"type": kind}
        if kind == "taskItem":
            node["attrs"] = {"checked": self.random.random() < 0.4}
        node["content"] = [self.paragraph(words)]
        return node

    def code(self, lines):
        r = self.random
        body = []
        for n in range(lines):
            name = r.choice(WORDS)
            body.append(r.choice([
                f"const {name}{n} = items.filter((x) => x.{name} > {r.randint(0, 99)});",
                f"\tif ({name} === \"{r.choice(WORDS)}\") return {{ {name}, count: {n} }};",
                f"def {name}_{n}(value):\n    return value * {r.randint(2, 9)}  # {name}",
                f"SELECT {name}, COUNT(*) FROM records WHERE id > {n} GROUP BY {name};"]))
        return {"type": "codeBlock", "attrs": {"language": r.choice(["javascript", "python", "sql", None])},
                "content": [{"type": "text", "text": "\n".join(body)}]}

    def table(self):
        def cell(kind, words):
            return {"type": kind, "attrs": {"colspan": 1, "rowspan": 1, "colwidth": None},
                    "content": [self.paragraph(words)]}
        rows = [{"type": "tableRow", "content": [cell("tableHeader", 2) for _ in range(3)]}]
        rows += [{"type": "tableRow", "content": [cell("tableCell", 4) for _ in range(3)]}
                 for _ in range(self.random.randint(2, 4))]
        return {"type": "table", "content": rows}

    def block(self):
        r = self.random
        roll = r.random()
        if roll < 0.12:
            return {"type": "heading", "attrs": {"textAlign": None, "level": r.choice([1, 2, 2, 3])},
                    "content": self.text(5)}
        if roll < 0.55:
            return self.paragraph(r.randint(15, 45))
        if roll < 0.65:
            return {"type": "bulletList",
                    "content": [self.item("listItem") for _ in range(r.randint(2, 5))]}
        if roll < 0.71:
            return {"type": "orderedList", "attrs": {"start": 1, "type": None},
                    "content": [self.item("listItem") for _ in range(r.randint(2, 5))]}
        if roll < 0.77:
            return {"type": "taskList",
                    "content": [self.item("taskItem", 6) for _ in range(r.randint(2, 4))]}
        if roll < 0.87:
            return self.code(r.randint(3, 10))
        if roll < 0.93:
            return self.table()
        return {"type": "blockquote", "content": [self.paragraph(20)]}

    def document(self, size, extra=()):
        blocks = [{"type": "heading", "attrs": {"textAlign": None, "level": 1},
                   "content": [{"type": "text", "text": self.words(4).title()}]}]
        total = 0
        while total < size:
            blocks.append(self.block())
            total += len(compact(blocks[-1])) + 1
        for word in extra:  # each in a paragraph of its own somewhere in the page
            blocks.insert(self.random.randint(1, len(blocks)), self.paragraph(20, [word]))
        return compact({"type": "doc", "content": blocks})


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def page_json(row):
    """A page row as the bridge writes it, for checking the replies byte for byte."""
    keys = ("id", "title", "content", "workspace_id", "parent_page_id", "position", "created_at",
            "updated_at")
    return dict(zip(keys, row))

