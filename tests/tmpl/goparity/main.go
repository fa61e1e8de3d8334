// Reference renderer for the template engine's agreement test: renders each
// case with Go's html/template (or text/template for text-mode cases) and
// prints the outputs, so the test can check that both engines agree.
//
// Input (file named by the first argument): a JSON array of cases
//   {"tmpl": hex, "data": hex JSON text or "", "mode": "html" | "text"}
// Output (stdout): a JSON array of {"out": hex, "err": text}; err is empty
// when the case rendered without error. Hex keeps arbitrary bytes intact.
package main

import (
	"bytes"
	"encoding/hex"
	"encoding/json"
	htmltemplate "html/template"
	"os"
	"strings"
	texttemplate "text/template"
)

type inCase struct {
	Tmpl string `json:"tmpl"`
	Data string `json:"data"`
	Mode string `json:"mode"`
}

type outCase struct {
	Out string `json:"out"`
	Err string `json:"err"`
}

// convert turns decoded JSON into template data: integers become int,
// other numbers float64.
func convert(v any) any {
	switch x := v.(type) {
	case json.Number:
		s := string(x)
		if strings.ContainsAny(s, ".eE") {
			f, _ := x.Float64()
			return f
		}
		i, err := x.Int64()
		if err != nil {
			f, _ := x.Float64()
			return f
		}
		return int(i)
	case []any:
		for i := range x {
			x[i] = convert(x[i])
		}
		return x
	case map[string]any:
		for k := range x {
			x[k] = convert(x[k])
		}
		return x
	}
	return v
}

func decodeHex(s string) string {
	b, err := hex.DecodeString(s)
	if err != nil {
		panic(err)
	}
	return string(b)
}

func render(c inCase) (out []byte, errText string) {
	defer func() {
		if r := recover(); r != nil {
			errText = "panic"
		}
	}()
	text := decodeHex(c.Tmpl)
	var data any
	if c.Data != "" {
		dec := json.NewDecoder(strings.NewReader(decodeHex(c.Data)))
		dec.UseNumber()
		if err := dec.Decode(&data); err != nil {
			return nil, "bad data: " + err.Error()
		}
		data = convert(data)
	}
	var buf bytes.Buffer
	var err error
	if c.Mode == "text" {
		t, perr := texttemplate.New("t").Parse(text)
		if perr != nil {
			return nil, perr.Error()
		}
		err = t.Execute(&buf, data)
	} else {
		t, perr := htmltemplate.New("t").Parse(text)
		if perr != nil {
			return nil, perr.Error()
		}
		err = t.Execute(&buf, data)
	}
	if err != nil {
		return buf.Bytes(), err.Error()
	}
	return buf.Bytes(), ""
}

func main() {
	raw, err := os.ReadFile(os.Args[1])
	if err != nil {
		panic(err)
	}
	var cases []inCase
	if err := json.Unmarshal(raw, &cases); err != nil {
		panic(err)
	}
	results := make([]outCase, len(cases))
	for i, c := range cases {
		out, e := render(c)
		results[i] = outCase{Out: hex.EncodeToString(out), Err: e}
	}
	enc := json.NewEncoder(os.Stdout)
	if err := enc.Encode(results); err != nil {
		panic(err)
	}
}
