-- A PostgreSQL database for `vintrel lint --url postgres://...`: schema
-- public holds a table that passes every rule, schema sales one without a
-- primary key. Run as the superuser by psql.
CREATE DATABASE vintrel_lint OWNER vintrel ENCODING 'UTF8' TEMPLATE template0;
\connect vintrel_lint
SET ROLE vintrel;

CREATE TABLE public.tidy (id integer PRIMARY KEY);
COMMENT ON TABLE public.tidy IS 'passes every rule';
COMMENT ON COLUMN public.tidy.id IS 'key';

CREATE SCHEMA sales;
CREATE TABLE sales.ledger (entry integer NOT NULL, amount numeric(10,2));
COMMENT ON TABLE sales.ledger IS 'no key';
COMMENT ON COLUMN sales.ledger.entry IS 'entry';
COMMENT ON COLUMN sales.ledger.amount IS 'amount';
