import { describe, expect, test } from "vitest";
import { addChip, buildNewTodo, parseTitleTags } from "./entry";

describe("parseTitleTags", () => {
  test.each([
    ["Buy milk #home #errands #home", "Buy milk", ["home", "errands"]],
    ["Call#work", "Call", ["work"]],
    ["Plan #a#b", "Plan", ["a#b"]],
    ["#later", "", ["later"]],
    ["  spaced   out\t#x  words ", "spaced out words", ["x"]],
    ["Case #Home #home", "Case", ["Home", "home"]],
    ["a # b", "a # b", []],
    ["no tags here", "no tags here", []],
  ])("%j gives title %j and tags %j", (text, title, tags) => {
    expect(parseTitleTags(text)).toEqual({ title, tags });
  });
});

describe("buildNewTodo", () => {
  test.each([
    ["Buy milk #home #errands #home", [], { title: "Buy milk", tags: ["home", "errands"] }],
    ["Pay #urgent #bills", ["home", "urgent"], { title: "Pay", tags: ["home", "urgent", "bills"] }],
    ["Plain", ["chip with blanks"], { title: "Plain", tags: ["chip with blanks"] }],
    ["#later", [], null],
    ["#later", ["home"], null],
    ["   ", ["home"], null],
  ])("%j with chips %j", (text, chips, expected) => {
    expect(buildNewTodo(text, chips)).toEqual(expected);
  });
});

describe("addChip", () => {
  test.each([
    [[], "  work ", ["work"]],
    [["work"], "work", ["work"]],
    [["work"], "Work", ["work", "Work"]],
    [["work"], "   ", ["work"]],
    [[], "two words, one tag", ["two words, one tag"]],
  ])("%j + %j", (chips, text, expected) => {
    expect(addChip(chips, text)).toEqual(expected);
  });
});
